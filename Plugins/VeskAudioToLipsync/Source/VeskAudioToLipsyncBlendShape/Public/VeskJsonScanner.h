// Reads a JSON text in one pass, straight into the caller's fields: no
// document is built and numbers are read in place, for blend-shape replies of
// the usual shape. It reads only what it knows for certain the JSON document
// reading would take the same way (no escapes or surrogates in texts, no
// member given twice, nesting within the document's limit); at anything else
// it stops with false and the caller leaves the text to the document reading.
#pragma once

#include "CoreMinimal.h"

class FVeskJsonScanner
{
public:
	FVeskJsonScanner(const TCHAR* InText, int32 InLen) : P(InText), End(InText + InLen) {}

	// Set once something was met that the scanner does not take.
	bool HasFailed() const { return bFailed; }
	// True when only blanks are left.
	bool AtEnd();

	// The opening mark C ('{' or '['), counting the depth.
	bool Open(TCHAR C);
	// After an opening mark: true (and the closing mark C read) when the container is empty.
	bool Close(TCHAR C);
	// After an element: true when another follows, false at the closing mark C.
	bool Next(TCHAR C);

	// Text without escapes or surrogates, as the document would hold it.
	bool ReadString(FString& Out);
	// A member's name and its colon.
	bool ReadKey(FString& Out);
	// A JSON number, converted as the document's parser converts it: integers
	// that fit 64 bits through the integer, everything else to the nearest double.
	bool ReadNumber(double& Out);
	// An array: Element is called at each element and reads it (true when it did).
	template <typename ElementFunc>
	bool ReadArray(ElementFunc&& Element)
	{
		if (!Open(u'['))
		{
			return false;
		}
		for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
		{
			if (!Element() || bFailed)
			{
				return false;
			}
		}
		return !bFailed;
	}
	// An object: Member is called with each member's name at its value and
	// reads the value (true when it did).
	template <typename MemberFunc>
	bool ReadObject(MemberFunc&& Member)
	{
		if (!Open(u'{'))
		{
			return false;
		}
		FString Key;
		for (bool bMore = !Close(u'}'); bMore; bMore = Next(u'}'))
		{
			if (!ReadKey(Key) || !Member(static_cast<const FString&>(Key)) || bFailed)
			{
				return false;
			}
		}
		return !bFailed;
	}
	// An array of texts, appended to Out.
	bool ReadStrings(TArray<FString>& Out)
	{
		return ReadArray([&] { return ReadString(Out[Out.AddDefaulted()]); });
	}
	// An array of numbers, each appended to Out as ElementType.
	template <typename ElementType>
	bool ReadNumbers(TArray<ElementType>& Out)
	{
		return ReadArray([&] {
			double Value = 0.0;
			if (!ReadNumber(Value))
			{
				return false;
			}
			Out.Add(ElementType(Value));
			return true;
		});
	}
	// Steps over a value of any kind whose content does not matter.
	bool Skip();

	// The members of a blend-shape reply's root object, as they are found.
	struct FReplyRoot
	{
		enum : uint32
		{
			HasVersion = 1,
			HasPlatform = 2,
			HasFps = 4,
			HasBlendShapesNames = 8,
			HasBonesNames = 16,
			HasFrames = 32,
		};
		uint32 Found = 0;
		FString Version;
		FString Platform;
		double Fps = 0.0;
		TArray<FString> BlendShapesNames;
		TArray<FString> BonesNames;
	};
	// A whole blend-shape reply: its root object and nothing but blanks after
	// it. The "frames" value is read by ReadFrames, the rest into Root.
	template <typename FramesFunc>
	bool ReadReply(FReplyRoot& Root, FramesFunc&& ReadFrames)
	{
		const bool bRead = ReadObject([&](const FString& Key) {
			if (Is(Key, TEXT("version"), FReplyRoot::HasVersion, Root.Found))
			{
				return ReadString(Root.Version);
			}
			if (Is(Key, TEXT("platform"), FReplyRoot::HasPlatform, Root.Found))
			{
				return ReadString(Root.Platform);
			}
			if (Is(Key, TEXT("fps"), FReplyRoot::HasFps, Root.Found))
			{
				return ReadNumber(Root.Fps);
			}
			if (Is(Key, TEXT("blendShapesNames"), FReplyRoot::HasBlendShapesNames, Root.Found))
			{
				return ReadStrings(Root.BlendShapesNames);
			}
			if (Is(Key, TEXT("bonesNames"), FReplyRoot::HasBonesNames, Root.Found))
			{
				return ReadStrings(Root.BonesNames);
			}
			if (Is(Key, TEXT("frames"), FReplyRoot::HasFrames, Root.Found))
			{
				return ReadFrames();
			}
			return Skip();
		});
		return bRead && !bFailed && AtEnd();
	}

	// Whether member name Key is Name, compared as the document compares
	// names (ASCII case ignored). Bit marks Name in Seen: a member given twice
	// fails the scan, since the document would keep only the later one.
	bool Is(const FString& Key, const TCHAR* Name, uint32 Bit, uint32& Seen);

private:
	void SkipSpace();
	bool Peek(TCHAR C);

	const TCHAR* P;
	const TCHAR* End;
	bool bFailed = false;
	int32 Depth = 0;
};
