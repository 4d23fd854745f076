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
				if (!bOk || HasFailed())
				{
					return false;
				}
			}
			if (HasFailed() || !AtEnd())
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
					if (HasFailed())
					{
						return false;
					}
				}
				if (Euler.Num() >= 3)
				{
					Out.Add(FVector(Euler[0], Euler[1], Euler[2]));
				}
			}
			return !HasFailed();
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
						bOk = ReadNumbers<float>(Frame.Blendshapes);
					}
					else if (Is(Key, TEXT("bones"), 4, Seen))
					{
						bOk = ReadBones(Frame.Bones);
					}
					else
					{
						bOk = Skip();
					}
					if (!bOk || HasFailed())
					{
						return false;
					}
				}
			}
			return !HasFailed();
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
