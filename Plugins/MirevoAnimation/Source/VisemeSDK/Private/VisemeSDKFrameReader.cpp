#include "VisemeSDKFrameReader.h"

#include "Serialization/JsonSerializer.h"
#include "VisemeSDKResponse.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace
{
	// Gives up with false at the first thing outside the shapes it knows.
	class FReader
	{
	public:
		FReader(const TCHAR* InText, int32 InLen) : P(InText), End(InText + InLen) {}

		bool ReadReply(FVisemeSDKATLResponse& Out)
		{
			FString Version, Platform;
			TArray<FString> BlendShapesNames, BonesNames;
			TArray<FVisemeSDKATLFrame> Frames;
			bool bVersion = false, bPlatform = false, bFps = false, bBlend = false, bBones = false, bFrames = false;
			double Fps = 0.0;
			FString Key;
			uint32 Seen = 0;
			if (!Open(u'{'))
			{
				return false;
			}
			for (bool bMore = !Close(u'}'); bMore; bMore = Next(u'}'))
			{
				if (!ReadKey(Key))
				{
					return false;
				}
				bool bOk = true;
				if (Is(Key, TEXT("version"), 1, Seen))
				{
					bOk = ReadString(Version);
					bVersion = true;
				}
				else if (Is(Key, TEXT("platform"), 2, Seen))
				{
					bOk = ReadString(Platform);
					bPlatform = true;
				}
				else if (Is(Key, TEXT("fps"), 4, Seen))
				{
					bOk = ReadNumber(Fps);
					bFps = true;
				}
				else if (Is(Key, TEXT("blendShapesNames"), 8, Seen))
				{
					bOk = ReadStrings(BlendShapesNames);
					bBlend = true;
				}
				else if (Is(Key, TEXT("bonesNames"), 16, Seen))
				{
					bOk = ReadStrings(BonesNames);
					bBones = true;
				}
				else if (Is(Key, TEXT("frames"), 32, Seen))
				{
					bOk = ReadFrames(Frames);
					bFrames = true;
				}
				else
				{
					bOk = Skip();
				}
				if (!bOk || bFailed)
				{
					return false;
				}
			}
			SkipSpace();
			if (bFailed || P != End)
			{
				return false;
			}

			if (bVersion)
			{
				Out.Version = MoveTemp(Version);
			}
			if (bPlatform)
			{
				Out.Platform = MoveTemp(Platform);
			}
			if (bFps)
			{
				// Halves away from zero; out-of-range values saturate instead of overflowing.
				Out.FPS = FMath::TruncToInt(Fps < 0.0 ? -std::floor(-Fps + 0.5) : std::floor(Fps + 0.5));
			}
			if (bBlend)
			{
				Out.BlendShapesNames = MoveTemp(BlendShapesNames);
			}
			if (bBones)
			{
				Out.BonesNames = MoveTemp(BonesNames);
			}
			if (bFrames)
			{
				Out.Frames.Reserve(Out.Frames.Num() + Frames.Num());
				for (FVisemeSDKATLFrame& Frame : Frames)
				{
					Out.Frames.Add(MoveTemp(Frame));
				}
			}
			return true;
		}

	private:
		const TCHAR* P;
		const TCHAR* End;
		bool bFailed = false;
		int32 Depth = 0;

		// Member names compare as the document's do: ASCII case ignored. A
		// member given twice is left to the document reading.
		bool Is(const FString& Key, const TCHAR* Name, uint32 Bit, uint32& Seen)
		{
			if (!Key.Equals(Name, ESearchCase::IgnoreCase))
			{
				return false;
			}
			if (Seen & Bit)
			{
				bFailed = true;
			}
			Seen |= Bit;
			return true;
		}

		void SkipSpace()
		{
			while (P < End && (*P == u' ' || *P == u'\n' || *P == u'\r' || *P == u'\t'))
			{
				++P;
			}
		}

		bool Peek(TCHAR C)
		{
			SkipSpace();
			return P < End && *P == C;
		}

		bool Open(TCHAR C)
		{
			if (!Peek(C) || ++Depth >= FJsonSerializer::MaxDepth)
			{
				return false;
			}
			++P;
			return true;
		}

		// After an opening mark: true (and the mark read) when the container is empty.
		bool Close(TCHAR C)
		{
			if (Peek(C))
			{
				++P;
				--Depth;
				return true;
			}
			return false;
		}

		// After an element: true when another follows, false at the closing mark.
		bool Next(TCHAR C)
		{
			if (Peek(u','))
			{
				++P;
				return true;
			}
			if (Peek(C))
			{
				++P;
				--Depth;
				return false;
			}
			bFailed = true;
			return false;
		}

		// Text without escapes or surrogates, as the document would hold it.
		bool ReadString(FString& Out)
		{
			if (!Peek(u'"'))
			{
				return false;
			}
			const TCHAR* Start = ++P;
			while (P < End && *P != u'"')
			{
				if (*P == u'\\' || *P < 0x20 || (*P >= 0xD800 && *P <= 0xDFFF))
				{
					return false;
				}
				++P;
			}
			if (P == End)
			{
				return false;
			}
			Out = FString(int32(P - Start), Start);
			++P;
			return true;
		}

		bool ReadKey(FString& Out)
		{
			if (!ReadString(Out) || !Peek(u':'))
			{
				return false;
			}
			++P;
			return true;
		}

		static bool IsDigit(TCHAR C) { return C >= u'0' && C <= u'9'; }

		// A JSON number, converted as the parser converts it: integers that
		// fit 64 bits through the integer, everything else to the nearest double.
		bool ReadNumber(double& Out)
		{
			SkipSpace();
			char Buffer[64];
			int32 Len = 0;
			const auto Take = [&] {
				if (Len >= int32(sizeof(Buffer)))
				{
					return false;
				}
				Buffer[Len++] = char(*P++);
				return true;
			};
			bool bInteger = true;
			if (P < End && *P == u'-' && !Take())
			{
				return false;
			}
			if (P < End && *P == u'0')
			{
				if (!Take())
				{
					return false;
				}
			}
			else if (P < End && IsDigit(*P))
			{
				while (P < End && IsDigit(*P))
				{
					if (!Take())
					{
						return false;
					}
				}
			}
			else
			{
				return false;
			}
			if (P < End && *P == u'.')
			{
				bInteger = false;
				if (!Take() || P == End || !IsDigit(*P))
				{
					return false;
				}
				while (P < End && IsDigit(*P))
				{
					if (!Take())
					{
						return false;
					}
				}
			}
			if (P < End && (*P == u'e' || *P == u'E'))
			{
				bInteger = false;
				if (!Take())
				{
					return false;
				}
				if (P < End && (*P == u'+' || *P == u'-') && !Take())
				{
					return false;
				}
				if (P == End || !IsDigit(*P))
				{
					return false;
				}
				while (P < End && IsDigit(*P))
				{
					if (!Take())
					{
						return false;
					}
				}
			}
			if (bInteger)
			{
				if (Buffer[0] == '-')
				{
					int64_t Value = 0;
					const auto Result = std::from_chars(Buffer, Buffer + Len, Value);
					if (Result.ec == std::errc() && Result.ptr == Buffer + Len)
					{
						Out = double(Value);
						return true;
					}
				}
				else
				{
					uint64_t Value = 0;
					const auto Result = std::from_chars(Buffer, Buffer + Len, Value);
					if (Result.ec == std::errc() && Result.ptr == Buffer + Len)
					{
						Out = double(Value);
						return true;
					}
				}
			}
			const auto Result = std::from_chars(Buffer, Buffer + Len, Out);
			// Out of range is left to the parser's own rules.
			return Result.ec == std::errc() && Result.ptr == Buffer + Len;
		}

		bool ReadStrings(TArray<FString>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				if (!ReadString(Out[Out.AddDefaulted()]))
				{
					return false;
				}
			}
			return !bFailed;
		}

		bool ReadNumbers(TArray<float>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				double Value = 0.0;
				if (!ReadNumber(Value))
				{
					return false;
				}
				Out.Add(float(Value));
			}
			return !bFailed;
		}

		bool ReadBones(TArray<FVector>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			FString Key;
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				if (!Open(u'{'))
				{
					return false;
				}
				TArray<double> Euler;
				bool bEuler = false;
				for (bool bMembers = !Close(u'}'); bMembers; bMembers = Next(u'}'))
				{
					if (!ReadKey(Key))
					{
						return false;
					}
					if (Key.Equals(TEXT("eul"), ESearchCase::IgnoreCase))
					{
						if (bEuler || !Open(u'['))
						{
							return false;
						}
						bEuler = true;
						for (bool bValues = !Close(u']'); bValues; bValues = Next(u']'))
						{
							double Value = 0.0;
							if (!ReadNumber(Value))
							{
								return false;
							}
							Euler.Add(Value);
						}
					}
					else if (!Skip())
					{
						return false;
					}
					if (bFailed)
					{
						return false;
					}
				}
				if (Euler.Num() >= 3)
				{
					Out.Add(FVector(Euler[0], Euler[1], Euler[2]));
				}
			}
			return !bFailed;
		}

		bool ReadFrames(TArray<FVisemeSDKATLFrame>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			FString Key;
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				FVisemeSDKATLFrame& Frame = Out[Out.AddDefaulted()];
				if (!Open(u'{'))
				{
					return false;
				}
				uint32 Seen = 0;
				for (bool bMembers = !Close(u'}'); bMembers; bMembers = Next(u'}'))
				{
					if (!ReadKey(Key))
					{
						return false;
					}
					bool bOk = true;
					if (Is(Key, TEXT("timesec"), 1, Seen))
					{
						bOk = ReadNumber(Frame.Time);
					}
					else if (Is(Key, TEXT("blendshapes"), 2, Seen))
					{
						bOk = ReadNumbers(Frame.Blendshapes);
					}
					else if (Is(Key, TEXT("bones"), 4, Seen))
					{
						bOk = ReadBones(Frame.Bones);
					}
					else
					{
						bOk = Skip();
					}
					if (!bOk || bFailed)
					{
						return false;
					}
				}
			}
			return !bFailed;
		}

		// Steps over a value of any kind whose content does not matter.
		bool Skip()
		{
			SkipSpace();
			if (P == End)
			{
				return false;
			}
			if (*P == u'{')
			{
				Open(u'{');
				FString Key;
				for (bool bMore = !Close(u'}'); bMore; bMore = Next(u'}'))
				{
					if (!ReadKey(Key) || !Skip())
					{
						return false;
					}
				}
				return !bFailed;
			}
			if (*P == u'[')
			{
				if (!Open(u'['))
				{
					return false;
				}
				for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
				{
					if (!Skip())
					{
						return false;
					}
				}
				return !bFailed;
			}
			if (*P == u'"')
			{
				FString Unused;
				return ReadString(Unused);
			}
			for (const TCHAR* Word : {TEXT("true"), TEXT("false"), TEXT("null")})
			{
				const int32 Len = FCString::Strlen(Word);
				if (End - P >= Len && FCString::Strncmp(P, Word, Len) == 0)
				{
					P += Len;
					return true;
				}
			}
			double Unused = 0.0;
			return ReadNumber(Unused);
		}
	};
}

namespace VisemeSDKFrameReader
{
	bool TryRead(const FString& Text, FVisemeSDKATLResponse& Out)
	{
		FReader Reader(*Text, Text.Len());
		return Reader.ReadReply(Out);
	}
}
