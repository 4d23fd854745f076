/*
 * Draws one panel per sentence, stacked from top to bottom, and saves the picture as a PNG. Within
 * a panel sound and curves share one time axis and one height scale, and later drawing covers
 * earlier: second marks, loudness, mouth, jaw, then the frame. The canvas is a plain RGBA buffer
 * that is handed to the image wrapper once all panels are drawn.
 */
#include "FacePlot.h"

#include "IImageWrapper.h"
#include "IImageWrapperModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace ZARUDriver
{
	namespace
	{
		using FacePlot::FColour;

		class FCanvas
		{
		public:
			// Four bytes a pixel, all 255, so the picture starts as opaque white.
			FCanvas(int InWidth, int InHeight) : Width(InWidth), Height(InHeight), Pixels((size_t)InWidth * InHeight * 4, 255) {}

			void Dot(int X, int Y, FColour C)
			{
				// Clipping here lets Fill and Line take coordinates beyond the edge.
				if (X < 0 || Y < 0 || X >= Width || Y >= Height)
				{
					return;
				}
				uint8_t* P = &Pixels[((size_t)Y * Width + X) * 4];
				P[0] = C.R;
				P[1] = C.G;
				P[2] = C.B;
				P[3] = 255;
			}

			void Fill(int X0, int Y0, int X1, int Y1, FColour C)
			{
				// Both corners are included and may come in either order; equal X values give a
				// line one pixel wide.
				for (int Y = std::min(Y0, Y1); Y <= std::max(Y0, Y1); ++Y)
				{
					for (int X = std::min(X0, X1); X <= std::max(X0, X1); ++X)
					{
						Dot(X, Y, C);
					}
				}
			}

			// Two pixels wide, so a curve reads at a glance.
			void Line(int X0, int Y0, int X1, int Y1, FColour C)
			{
				// Bresenham's line in whole numbers, for any direction. From (0,0) to (2,1) Error
				// starts at 2 - 1 = 1; the first round steps in X and Y, the second in X only,
				// which gives (0,0), (1,1), (2,1).
				const int Dx = std::abs(X1 - X0), Dy = -std::abs(Y1 - Y0);
				const int Sx = X0 < X1 ? 1 : -1, Sy = Y0 < Y1 ? 1 : -1;
				int Error = Dx + Dy;
				for (;;)
				{
					Dot(X0, Y0, C);
					Dot(X0, Y0 + 1, C);
					if (X0 == X1 && Y0 == Y1)
					{
						break;
					}
					const int E2 = 2 * Error;
					if (E2 >= Dy)
					{
						Error += Dy;
						X0 += Sx;
					}
					if (E2 <= Dx)
					{
						Error += Dx;
						Y0 += Sy;
					}
				}
			}

			const int Width;
			const int Height;
			std::vector<uint8_t> Pixels;
		};

		void DrawPanel(FCanvas& Canvas, int Top, const FPlotSentence& Sentence)
		{
			const int Left = FacePlot::Margin, Right = FacePlot::Width - FacePlot::Margin - 1;
			const int Bottom = Top + FacePlot::PanelHeight - 1;
			// The longer of sound and curves sets the time scale. The floor of 0.1 keeps XAt from
			// dividing by zero when a sentence has neither.
			const double Seconds = std::max({Sentence.Loudness.Seconds(), Sentence.Times.empty() ? 0.0 : Sentence.Times.back(), 0.1});
			auto XAt = [&](double Time) { return Left + (int)std::lround(std::clamp(Time / Seconds, 0.0, 1.0) * (Right - Left)); };
			// Values of 0..1 (or up to the highest one shown) fill the panel's height.
			float Top1 = 1.0f;
			for (const std::vector<float>* Curve : {&Sentence.Jaw, &Sentence.Mouth})
			{
				for (float Value : *Curve)
				{
					// Starting from 1, a peak of 0.5 is drawn at half height, while a peak of 1.6
					// becomes the full height for both curves.
					Top1 = std::max(Top1, Value);
				}
			}
			// Y grows downwards, so values are taken off the bottom. Zero lands on Bottom - 1 and
			// the highest value on Top + 2, both clear of the frame.
			auto YAt = [&](double Value) { return Bottom - 1 - (int)std::lround(std::clamp(Value / Top1, 0.0, 1.0) * (FacePlot::PanelHeight - 4)); };

			for (int Second = 1; Second < Seconds; ++Second)
			{
				Canvas.Fill(XAt(Second), Top, XAt(Second), Bottom, FacePlot::SecondLine);
			}
			// The loudness envelope, scaled to its own loudest window.
			const float Loudest = Sentence.Loudness.Rms.empty() ? 0.0f : *std::max_element(Sentence.Loudness.Rms.begin(), Sentence.Loudness.Rms.end());
			// Silence or an empty envelope has no loudest window to divide by.
			if (Loudest > 0)
			{
				for (int X = Left; X <= Right; ++X)
				{
					// The inverse of XAt: each pixel column asks for the loudness at its own time.
					const double Time = Seconds * (X - Left) / std::max(1, Right - Left);
					const float Level = Sentence.Loudness.At(Time) / Loudest;
					if (Level > 0)
					{
						// YAt divides by Top1, so multiplying by it first makes the loudest window
						// fill the full height whatever the curves' scale.
						Canvas.Fill(X, YAt(Level * Top1), X, Bottom - 1, FacePlot::Loudness);
					}
				}
			}
			for (const auto& [Curve, Colour] : {std::make_pair(&Sentence.Mouth, FacePlot::Mouth), std::make_pair(&Sentence.Jaw, FacePlot::Jaw)})
			{
				// Stops at the shorter of curve and times. A segment needs two samples, so a
				// single one draws nothing.
				for (size_t i = 1; i < Curve->size() && i < Sentence.Times.size(); ++i)
				{
					Canvas.Line(XAt(Sentence.Times[i - 1]), YAt((*Curve)[i - 1]), XAt(Sentence.Times[i]), YAt((*Curve)[i]), Colour);
				}
			}
			Canvas.Fill(Left, Top, Right, Top, FacePlot::Frame);
			Canvas.Fill(Left, Bottom, Right, Bottom, FacePlot::Frame);
			Canvas.Fill(Left, Top, Left, Bottom, FacePlot::Frame);
			Canvas.Fill(Right, Top, Right, Bottom, FacePlot::Frame);
		}
	}

	bool WriteFacePlot(const std::string& Path, const std::vector<FPlotSentence>& Sentences, std::string& Why)
	{
		FCanvas Canvas(FacePlot::Width, FacePlot::Height((int)Sentences.size()));
		for (size_t i = 0; i < Sentences.size(); ++i)
		{
			DrawPanel(Canvas, FacePlot::Margin + (int)i * (FacePlot::PanelHeight + FacePlot::Gap), Sentences[i]);
		}
		const TSharedPtr<IImageWrapper> Png = IImageWrapperModule::Get().CreateImageWrapper(EImageFormat::PNG);
		if (!Png.IsValid() || !Png->SetRaw(Canvas.Pixels.data(), (int64)Canvas.Pixels.size(), Canvas.Width, Canvas.Height, ERGBFormat::RGBA, 8))
		{
			Why = "the picture could not be encoded";
			return false;
		}
		const TArray<uint8> Bytes = Png->GetCompressed();
		std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
		if (Bytes.Num() == 0 || !Out)
		{
			Why = "cannot write " + Path;
			return false;
		}
		return true;
	}
}
