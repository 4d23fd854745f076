// The local link's readers (messages 16 to 24, both ends) and the client's
// decoder of the file paths in message 17, over bytes that came from outside.
//
// The first byte picks what the rest is:
//   0: a message, given to every reader: a reader that says it read all must
//      give back what writing its result again reads as;
//   1: a message written from the input's fields and then cut: only the whole
//      message reads;
//   2: a path, Base64-encoded as the server does (relative paths start in a
//      folder of test files with a Saved/ tree, links and a folder in it);
//   3: the text of the path field as it came, decoded as it is.
// A decoded path must be a regular file inside the allowed folder.
#include "MirevoLocalLink.h"
#include "Misc/Base64.h"
#include "Session/SessionManage.h"
#include "VeskFuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	const FGuid Channel(1, 2, 3, 4);

	// Input bytes taken in order, zeros once they run out.
	struct FInput
	{
		const uint8_t* Data;
		size_t Size;
		size_t Pos = 0;

		uint8 Byte() { return Pos < Size ? Data[Pos++] : 0; }
		int32 Int()
		{
			uint32 Value = 0;
			for (int32 i = 0; i < 4; ++i)
			{
				Value |= (uint32)Byte() << (8 * i);
			}
			return (int32)Value;
		}
		// A string of up to 255 UTF-16 units, each from two bytes.
		FString Text()
		{
			const int32 Count = Byte();
			FString Out;
			for (int32 i = 0; i < Count && Pos < Size; ++i)
			{
				const TCHAR Unit = (TCHAR)(Byte() | (Byte() << 8));
				Out.AppendChar(Unit == 0 ? TCHAR('0') : Unit);
			}
			return Out;
		}
	};

	void ReadAll(const TArray<uint8>& Message)
	{
		{
			MirevoLocalLink::FSynthesisRequest Out, Again;
			if (MirevoLocalLink::ReadSynthesisRequest(Message, Out))
			{
				VeskFuzzCheck(MirevoLocalLink::ReadSynthesisRequest(MirevoLocalLink::WriteSynthesisRequest(Channel, Out), Again));
				VeskFuzzCheck(Again.Index == Out.Index && Again.Content == Out.Content && Again.Teller == Out.Teller);
			}
		}
		{
			MirevoLocalLink::FSynthesisResponse Out, Again;
			if (MirevoLocalLink::ReadSynthesisResponse(Message, Out))
			{
				VeskFuzzCheck(MirevoLocalLink::ReadSynthesisResponse(MirevoLocalLink::WriteSynthesisResponse(Channel, Out), Again));
				VeskFuzzCheck(Again.Index == Out.Index && Again.Audio == Out.Audio && Again.BlendShape == Out.BlendShape && Again.Result == Out.Result);
			}
			else
			{
				VeskFuzzCheck(Out.Result == 0);
			}
		}
		{
			MirevoLocalLink::FCredentials Out, Again;
			if (MirevoLocalLink::ReadCredentials(Message, Out))
			{
				VeskFuzzCheck(MirevoLocalLink::ReadCredentials(MirevoLocalLink::WriteCredentials(Channel, Out), Again));
				VeskFuzzCheck(Again.Token == Out.Token && Again.AppKey == Out.AppKey && Again.ExpireTime == Out.ExpireTime);
			}
			else
			{
				VeskFuzzCheck(Out.ExpireTime == 0);
			}
		}
		for (uint32 Number : {(uint32)VP_AlibabaCloudInitializationResponses, (uint32)VP_StartSpeechRecognitionResponses, (uint32)VP_EndSpeechRecognitionResponses})
		{
			uint8 Out = 0xFF;
			const bool bRead = MirevoLocalLink::ReadByteResponse(Number, Message, Out);
			VeskFuzzCheck(bRead ? Message.Num() > 24 && Message[24] == Out : Out == 0);
		}
		{
			FString Out = TEXT("x");
			if (MirevoLocalLink::ReadRecognitionText(Message, Out))
			{
				FString Again;
				VeskFuzzCheck(MirevoLocalLink::ReadRecognitionText(MirevoLocalLink::WriteRecognitionText(Channel, Out), Again) && Again == Out);
			}
			else
			{
				VeskFuzzCheck(Out.IsEmpty());
			}
		}
	}

	// Every cut of a whole message is refused by its reader.
	void CutWritten(FInput& In)
	{
		const uint8 Kind = In.Byte() % 5;
		TArray<uint8> Whole;
		switch (Kind)
		{
		case 0:
		{
			const int32 Index = In.Int();
			const FString Content = In.Text();
			Whole = MirevoLocalLink::WriteSynthesisRequest(Channel, {Index, Content, In.Text()});
			break;
		}
		case 1:
		{
			const int32 Index = In.Int();
			const FString Audio = In.Text();
			const FString BlendShape = In.Text();
			Whole = MirevoLocalLink::WriteSynthesisResponse(Channel, {Index, Audio, BlendShape, In.Byte()});
			break;
		}
		case 2:
		{
			const FString Token = In.Text();
			const FString AppKey = In.Text();
			Whole = MirevoLocalLink::WriteCredentials(Channel, {Token, AppKey, In.Int()});
			break;
		}
		case 3:
			Whole = MirevoLocalLink::WriteByteResponse(VP_AlibabaCloudInitializationResponses, Channel, In.Byte());
			break;
		default:
			Whole = MirevoLocalLink::WriteRecognitionText(Channel, In.Text());
			break;
		}
		const int32 Length = (int32)(((uint32)In.Byte() | ((uint32)In.Byte() << 8)) % (uint32)(Whole.Num() + 1));
		TArray<uint8> Cut;
		Cut.Append(Whole.GetData(), Length);
		const bool bWhole = Length == Whole.Num();
		MirevoLocalLink::FSynthesisRequest Request;
		MirevoLocalLink::FSynthesisResponse Response;
		MirevoLocalLink::FCredentials Keys;
		uint8 Byte = 0;
		FString Text;
		switch (Kind)
		{
		case 0:
			VeskFuzzCheck(MirevoLocalLink::ReadSynthesisRequest(Cut, Request) == bWhole);
			break;
		case 1:
			VeskFuzzCheck(MirevoLocalLink::ReadSynthesisResponse(Cut, Response) == bWhole);
			break;
		case 2:
			VeskFuzzCheck(MirevoLocalLink::ReadCredentials(Cut, Keys) == bWhole);
			break;
		case 3:
			VeskFuzzCheck(MirevoLocalLink::ReadByteResponse(VP_AlibabaCloudInitializationResponses, Cut, Byte) == bWhole);
			break;
		default:
			VeskFuzzCheck(MirevoLocalLink::ReadRecognitionText(Cut, Text) == bWhole);
			break;
		}
		ReadAll(Cut);
	}

	// A folder of test files, made once: Saved/BlendShape/Local holds a file,
	// a folder, a link to a file outside and a link to a file inside; a file
	// beside Local is outside it.
	struct FFiles
	{
		FVeskFuzzTempFolder Folder{"vesk-locallink-fuzz", {"Saved/BlendShape/Local/folder.json", "Saved/Sound/Local"}};
		std::string Root = Folder.Dir;
		FString SavedDir = FString(UTF8_TO_TCHAR((Root + "/Saved/").c_str()));

		FFiles()
		{
			const std::filesystem::path Local = std::filesystem::path(Root) / "Saved/BlendShape/Local";
			std::ofstream(Local / "a.json") << "{}";
			std::ofstream(std::filesystem::path(Root) / "Saved/BlendShape/outside.json") << "{}";
			std::ofstream(std::filesystem::path(Root) / "Saved/Sound/Local/a.wav") << "RIFF";
			std::filesystem::create_symlink("../outside.json", Local / "out.json");
			std::filesystem::create_symlink("a.json", Local / "in.json");
		}
	};

	void CheckDecoded(const FString& Decoded, const FFiles& Files)
	{
		if (Decoded.IsEmpty())
		{
			return;
		}
		char Root[4096];
		VeskFuzzCheck(realpath((Files.Root + "/Saved/BlendShape/Local").c_str(), Root) != nullptr);
		const std::string Path(TCHAR_TO_UTF8(*Decoded));
		VeskFuzzCheck(Path.rfind(std::string(Root) + "/", 0) == 0);
		struct stat Info;
		VeskFuzzCheck(stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= 64);
	}

	void DecodePath(const uint8_t* Data, size_t Size, bool bEncode)
	{
		static FFiles Files;
		FString Encoded;
		if (bEncode)
		{
			std::string Path(reinterpret_cast<const char*>(Data), Size);
			if (!Path.empty() && Path[0] != '/')
			{
				Path = Files.Root + "/" + Path;
			}
			Encoded = FBase64::Encode(reinterpret_cast<const uint8*>(Path.data()), (uint32)Path.size());
		}
		else
		{
			for (size_t i = 0; i < Size; ++i)
			{
				Encoded.AppendChar((TCHAR)Data[i]);
			}
		}
		CheckDecoded(MirevoSession::DecodeServerFile(Encoded, Files.SavedDir, TEXT("BlendShape/Local"), 64), Files);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	switch (Data[0] % 4)
	{
	case 0:
	{
		TArray<uint8> Message;
		Message.Append(Data + 1, (int32)Size - 1);
		ReadAll(Message);
		break;
	}
	case 1:
	{
		FInput In{Data + 1, Size - 1};
		CutWritten(In);
		break;
	}
	default:
		DecodePath(Data + 1, Size - 1, Data[0] % 4 == 2);
		break;
	}
	return 0;
}
