/*
 * Reads a lip-sync reply from its text, covering only the shapes it knows and returning false at
 * anything else. Read gathers the reply in locals first and moves it into the response once the
 * whole text was accepted, so a failed attempt leaves the response unchanged.
 */
#include "VisemeSDKFrameReader.h"

#include "VeskJsonScanner.h"
#include "VisemeSDKResponse.h"

#include <cmath>

namespace
{
	// Gives up with false at the first thing outside the shapes it knows.
	class FReader : FVeskJsonScanner
	{
	public:
		FReader(const TCHAR* InText, int32 InLen) : FVeskJsonScanner(InText, InLen) {}

		bool Read(FVisemeSDKATLResponse& Out)
		{
			FReplyRoot Root;
			TArray<FVisemeSDKATLFrame> Frames;
			if (!ReadReply(Root, [&] { return ReadFrames(Frames); }))
			{
				return false;
			}
			// Only fields that were found are written; the others keep the values they had.
			if (Root.Found & FReplyRoot::HasVersion)
			{
				Out.Version = MoveTemp(Root.Version);
			}
			if (Root.Found & FReplyRoot::HasPlatform)
			{
				Out.Platform = MoveTemp(Root.Platform);
			}
			if (Root.Found & FReplyRoot::HasFps)
			{
				// Halves away from zero; out-of-range values saturate instead of overflowing.
				const double Fps = Root.Fps;
				// For example 2.5 gives floor(3.0) = 3, and -2.5 is negated, rounded to 3 and
				// negated back to -3.
				Out.FPS = FMath::TruncToInt(Fps < 0.0 ? -std::floor(-Fps + 0.5) : std::floor(Fps + 0.5));
			}
			if (Root.Found & FReplyRoot::HasBlendShapesNames)
			{
				Out.BlendShapesNames = MoveTemp(Root.BlendShapesNames);
			}
			if (Root.Found & FReplyRoot::HasBonesNames)
			{
				Out.BonesNames = MoveTemp(Root.BonesNames);
			}
			if (Root.Found & FReplyRoot::HasFrames)
			{
				// Frames are appended to those already present, while the name lists above are
				// replaced.
				Out.Frames.Reserve(Out.Frames.Num() + Frames.Num());
				for (FVisemeSDKATLFrame& Frame : Frames)
				{
					Out.Frames.Add(MoveTemp(Frame));
				}
			}
			return true;
		}

	private:
		// Each bone's first three "eul" values; a bone with fewer is left out.
		bool ReadBones(TArray<FVector>& Out)
		{
			TArray<double> Euler;
			return ReadArray([&] {
				Euler.Reset();
				uint32 Seen = 0;
				if (!ReadObject([&](const FString& Key) { return Is(Key, TEXT("eul"), 1, Seen) ? ReadNumbers<double>(Euler) : Skip(); }))
				{
					return false;
				}
				if (Euler.Num() >= 3)
				{
					// A bone left out leaves no gap, so the bones after it move up one index.
					Out.Add(FVector(Euler[0], Euler[1], Euler[2]));
				}
				return true;
			});
		}

		bool ReadFrames(TArray<FVisemeSDKATLFrame>& Out)
		{
			return ReadArray([&] {
				FVisemeSDKATLFrame& Frame = Out[Out.AddDefaulted()];
				// Starts at 0 for each frame; 1, 2 and 4 below are separate bits, one per key.
				uint32 Seen = 0;
				return ReadObject([&](const FString& Key) {
					if (Is(Key, TEXT("timesec"), 1, Seen))
					{
						return ReadNumber(Frame.Time);
					}
					if (Is(Key, TEXT("blendshapes"), 2, Seen))
					{
						return ReadNumbers<float>(Frame.Blendshapes);
					}
					if (Is(Key, TEXT("bones"), 4, Seen))
					{
						return ReadBones(Frame.Bones);
					}
					return Skip();
				});
			});
		}
	};
}

namespace VisemeSDKFrameReader
{
	bool TryRead(const FString& Text, FVisemeSDKATLResponse& Out)
	{
		FReader Reader(*Text, Text.Len());
		return Reader.Read(Out);
	}
}
