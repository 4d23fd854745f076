/*
 * Holds the one shared set of network settings and fills it from a text file. Init reads key=value
 * lines into a map and copies them field by field through tables of names, member pointers and
 * limits, so a missing or refused number leaves the earlier setting in place. When the file yields
 * no lines, it is written from the current settings instead. Either way the key bytes are built
 * last, from the final settings.
 */
#include "Global/VeskNetGlobalInfo.h"

#include "Global/VeskConfigText.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Stream/VeskIOStream.h"
#include "VeskNetChannel.h"

#include <cmath>

IMPLEMENT_VESK_STRUCT(FVeskConfigInfo, "/Script/VeskNetChannel") {}

namespace
{
	FVeskNetGlobalInfo* GNetGlobalInfo = nullptr;

	// Sane bounds of each number; a value outside keeps the field as it was.
	struct FIntField
	{
		const TCHAR* Key;
		// A pointer to member lets one loop in Init fill every integer field; the bool and float
		// tables work the same way.
		int32 FVeskConfigInfo::*Field;
		int32 Min;
		int32 Max;
	};

	// The largest UDP payload less the package head.
	constexpr int32 MaxFragmentSize = 65507 - 48;
	// The receive buffer of one datagram.
	constexpr int32 MaxRecvSize = 8392704;

	// Both limits are inclusive. SendDataNumber may therefore reach 65459, that is 65507 less 48,
	// and a port of 65536 is refused. A field added here also needs its line in the part of Init
	// that writes the file.
	const FIntField IntFields[] = {
		{TEXT("Port"), &FVeskConfigInfo::Port, 0, 65535},
		{TEXT("RecvDataNumber"), &FVeskConfigInfo::RecvDataNumber, 128, MaxRecvSize},
		{TEXT("SendDataNumber"), &FVeskConfigInfo::SendDataNumber, 1, MaxFragmentSize},
		{TEXT("MaxConnections"), &FVeskConfigInfo::MaxConnections, 1, 65535},
		{TEXT("MaxChannels"), &FVeskConfigInfo::MaxChannels, 1, 64},
	};

	struct FBoolField
	{
		const TCHAR* Key;
		bool FVeskConfigInfo::*Field;
	};

	// Needs no limits, as any number maps to true or false.
	const FBoolField BoolFields[] = {
		{TEXT("bAsynchronous"), &FVeskConfigInfo::bAsynchronous},
		{TEXT("bPrintHeartBeat"), &FVeskConfigInfo::bPrintHeartBeat},
		{TEXT("bSlidingWindow"), &FVeskConfigInfo::bSlidingWindow},
		{TEXT("bRepackaging"), &FVeskConfigInfo::bRepackaging},
	};

	struct FFloatField
	{
		const TCHAR* Key;
		float FVeskConfigInfo::*Field;
		double Max;
	};

	// Intervals must be positive; a day bounds them all.
	const FFloatField FloatFields[] = {
		{TEXT("RepackagingTime"), &FVeskConfigInfo::RepackagingTime, 86400.0},
		{TEXT("OutTimeLink"), &FVeskConfigInfo::OutTimeLink, 86400.0},
		{TEXT("HeartBeatTimeTnterval"), &FVeskConfigInfo::HeartBeatTimeTnterval, 86400.0},
	};

	void LogNotFound(const TCHAR* Key)
	{
		UE_LOG(LogVeskNetChannel, Error, TEXT("The following fields [%s] could not be found."), Key);
	}

	void LogOutOfRange(const TCHAR* Key, const FString& Value, const FString& Kept)
	{
		UE_LOG(LogVeskNetChannel, Error, TEXT("The value [%s] of field [%s] is out of range; it keeps %s."), *Value, Key, *Kept);
	}

	FString IntText(int32 Value)
	{
		return FString::Printf(TEXT("%i"), Value);
	}
}

// Creates the instance on first use, holding default settings until Init is called.
FVeskNetGlobalInfo* FVeskNetGlobalInfo::Get()
{
	if (GNetGlobalInfo == nullptr)
	{
		GNetGlobalInfo = new FVeskNetGlobalInfo();
	}
	return GNetGlobalInfo;
}

// Pointers and references obtained through Get are invalid after this. A later Get starts over
// with a new instance, which needs Init again.
void FVeskNetGlobalInfo::Destroy()
{
	delete GNetGlobalInfo;
	GNetGlobalInfo = nullptr;
}

// Derives the byte form of the secret key and the XOR of all its bytes, which the connections
// apply to each datagram. Clearing both first keeps a repeated call from mixing in the former key.
void FVeskNetGlobalInfo::BuildKeyBytes()
{
	KeyBytes.Reset();
	CombinedKey = 0;
	if (ConfigInfo.SecretKey.Len() > 0)
	{
		FVeskIOStream Stream(KeyBytes);
		Stream << ConfigInfo.SecretKey;
		for (uint8 Byte : KeyBytes)
		{
			CombinedKey ^= Byte;
		}
	}
}

// Loads the settings from Path, taken relative to the base directory. It can run again: fields
// absent from the file keep what they had.
void FVeskNetGlobalInfo::Init(const FString& Path)
{
	const FString FullPath = FPaths::ConvertRelativePathToFull(FPaths::BaseDir(), Path);

	FString Text;
	TArray<FString> Lines;
	// A file that cannot be loaded and an empty one both leave Lines empty and lead to the writing
	// branch below.
	if (FFileHelper::LoadFileToString(Text, *FullPath))
	{
		Lines = VeskConfigText::SplitLines(Text);
	}

	FVeskConfigInfo& Info = ConfigInfo;
	if (Lines.Num() > 0)
	{
		// Keys ignore case; a later line wins.
		TMap<FString, FString> Values;
		for (const FString& Line : Lines)
		{
			// Both brackets anywhere in a line make it a heading, so such a line never sets a
			// field, even if it contains an equals sign.
			if (Line.Contains(TEXT("[")) && Line.Contains(TEXT("]")))
			{
				FString Head = Line;
				if (Head.EndsWith(TEXT("]")))
				{
					Head = Head.LeftChop(1);
				}
				if (Head.StartsWith(TEXT("[")))
				{
					Head = Head.RightChop(1);
				}
				Values.Add(TEXT("confighead"), Head);
				continue;
			}
			// Only the first equals sign separates, so "URL=a=b" gives the value "a=b". Spaces are
			// not trimmed: "Port =80" is stored under "port " and is not found as Port.
			const int32 Equal = Line.Find(TEXT("="));
			if (Equal == INDEX_NONE)
			{
				Values.Add(FString(), FString());
			}
			else
			{
				Values.Add(Line.Left(Equal).ToLower(), Line.Mid(Equal + 1));
			}
		}

		// The returned pointer goes into Values, which must not change while the fields are being
		// read.
		auto Find = [&Values](const TCHAR* Key) -> const FString*
		{
			const FString* Found = Values.Find(FString(Key).ToLower());
			if (Found == nullptr)
			{
				LogNotFound(Key);
			}
			return Found;
		};

		struct FTextField
		{
			const TCHAR* Key;
			FString FVeskConfigInfo::*Field;
		};
		const FTextField TextFields[] = {
			{TEXT("Version"), &FVeskConfigInfo::Version},
			{TEXT("URL"), &FVeskConfigInfo::URL},
			{TEXT("PublicIP"), &FVeskConfigInfo::PublicIP},
			{TEXT("SecretKey"), &FVeskConfigInfo::SecretKey},
		};
		for (const FTextField& Field : TextFields)
		{
			if (const FString* Value = Find(Field.Key))
			{
				Info.*Field.Field = *Value;
			}
		}
		for (const FIntField& Field : IntFields)
		{
			if (const FString* Value = Find(Field.Key))
			{
				bool bDigits = false;
				// ToInt saturates, so "99999999999" arrives as 2147483647, above every Max in the
				// table, and is refused instead of wrapping into the valid range.
				const int32 Number = VeskConfigText::ToInt(*Value, bDigits);
				if (Number < Field.Min || Number > Field.Max)
				{
					LogOutOfRange(Field.Key, *Value, IntText(Info.*Field.Field));
				}
				else
				{
					Info.*Field.Field = Number;
				}
			}
		}
		for (const FBoolField& Field : BoolFields)
		{
			if (const FString* Value = Find(Field.Key))
			{
				bool bDigits = false;
				const int32 Number = VeskConfigText::ToInt(*Value, bDigits);
				if (!bDigits)
				{
					UE_LOG(LogVeskNetChannel, Warning, TEXT("The value [%s] of field [%s] is not a number; it reads as 0."), **Value, Field.Key);
				}
				// Any number but zero is true, including -1. The word "true" has no digits, so it
				// reads as 0 and turns the setting off with the warning above.
				Info.*Field.Field = Number != 0;
			}
		}
		for (const FFloatField& Field : FloatFields)
		{
			if (const FString* Value = Find(Field.Key))
			{
				bool bDigits = false;
				const double Number = VeskConfigText::ToDouble(*Value, bDigits);
				if (!std::isfinite(Number) || Number <= 0.0 || Number > Field.Max)
				{
					LogOutOfRange(Field.Key, *Value, VeskConfigText::FromFloat(Info.*Field.Field));
				}
				else
				{
					Info.*Field.Field = (float)Number;
				}
			}
		}
	}
	else
	{
		// Writes every field that the reading branch looks up, under the same names, so the next
		// start finds them all. The order does not matter to the reader.
		const TCHAR* const CRLF = TEXT("\r\n");
		FString Out;
		Out += TEXT("[VeskNetConfig]");
		Out += CRLF;
		Out += TEXT("Version=") + Info.Version + CRLF;
		Out += TEXT("URL=") + Info.URL + CRLF;
		Out += TEXT("Port=") + IntText(Info.Port) + CRLF;
		Out += TEXT("RecvDataNumber=") + IntText(Info.RecvDataNumber) + CRLF;
		Out += TEXT("SendDataNumber=") + IntText(Info.SendDataNumber) + CRLF;
		Out += TEXT("MaxConnections=") + IntText(Info.MaxConnections) + CRLF;
		Out += TEXT("MaxChannels=") + IntText(Info.MaxChannels) + CRLF;
		// Switches are written as 1 or 0, because the reader expects digits.
		Out += TEXT("bAsynchronous=") + IntText(Info.bAsynchronous ? 1 : 0) + CRLF;
		Out += TEXT("bPrintHeartBeat=") + IntText(Info.bPrintHeartBeat ? 1 : 0) + CRLF;
		Out += TEXT("bSlidingWindow=") + IntText(Info.bSlidingWindow ? 1 : 0) + CRLF;
		Out += TEXT("bRepackaging=") + IntText(Info.bRepackaging ? 1 : 0) + CRLF;
		// Six decimals are kept, so a finer fraction is lost when the file is read back.
		Out += TEXT("OutTimeLink=") + VeskConfigText::FromFloat(Info.OutTimeLink) + CRLF;
		Out += TEXT("RepackagingTime=") + VeskConfigText::FromFloat(Info.RepackagingTime) + CRLF;
		Out += TEXT("HeartBeatTimeTnterval=") + VeskConfigText::FromFloat(Info.HeartBeatTimeTnterval) + CRLF;
		Out += TEXT("PublicIP=") + Info.PublicIP + CRLF;
		Out += TEXT("SecretKey=") + Info.SecretKey + CRLF;
		if (!FFileHelper::SaveStringToFile(Out, *FullPath))
		{
			UE_LOG(LogVeskNetChannel, Error, TEXT("Failed to write the net configuration file [%s]."), *FullPath);
		}
	}

	// Must follow both branches, since the reading one may have replaced SecretKey.
	BuildKeyBytes();
}
