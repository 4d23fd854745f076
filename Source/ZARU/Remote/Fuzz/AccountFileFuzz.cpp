// Any bytes as the remembered account's file, read as the login screen reads
// it: once as they are (the decryption of what no key made) and once as the
// plaintext of a file this user's key encrypted, so the password reader sees
// every form. A password that reads is saved again and reads back the same.
#include "Remote/AccountFile.h"

#include "Containers/StringConv.h"
#include "Misc/AES.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
	// A secret folder with a fixed secret, so every run derives the same key,
	// and two account folders.
	struct FFuzzFolders
	{
		FVeskFuzzTempFolder Folder{"vesk-account-fuzz", {"Secret", "Read", "Saved"}};
		FString Read = VeskUtf8ToString(Folder.Dir + "/Read");
		FString Saved = VeskUtf8ToString(Folder.Dir + "/Saved");
		FFuzzFolders()
		{
			WriteFile(Folder.Dir + "/Secret/AccountSecret", (const uint8_t*)"0123456789abcdef0123456789abcdef", 32);
			ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString(Folder.Dir + "/Secret"));
		}
		static void WriteFile(const std::string& Path, const uint8_t* Data, size_t Size)
		{
			FILE* File = std::fopen(Path.c_str(), "wb");
			VeskFuzzCheck(File != nullptr);
			VeskFuzzCheck(std::fwrite(Data, 1, Size, File) == Size || Size == 0);
			std::fclose(File);
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFuzzFolders Folders;
	const std::string File = VeskStringToUtf8(Folders.Read) + "/fuzz.arpg";
	FString Account;
	FString Password;

	FFuzzFolders::WriteFile(File, Data, Size);
	if (ZARUAccountFile::Load(Folders.Read, Account, Password))
	{
		VeskFuzzCheck(Account == TEXT("fuzz") && Size > 0 && Size % FAES::AESBlockSize == 0);
	}

	TArray<uint8> Plain;
	Plain.Append(Data, (int32)Size);
	while (Plain.Num() % (int32)FAES::AESBlockSize != 0)
	{
		Plain.Add(0);
	}
	TArray<uint8> Key;
	VeskFuzzCheck(ZARUAccountFile::DeriveKey(TEXT("fuzz"), Key));
	if (Plain.Num() > 0)
	{
		VeskFuzzCheck(FAES::EncryptData(Plain.GetData(), (uint64)Plain.Num(), Key.GetData(), (uint32)Key.Num()));
	}
	FFuzzFolders::WriteFile(File, Plain.GetData(), (size_t)Plain.Num());
	Password.Empty();
	if (ZARUAccountFile::Load(Folders.Read, Account, Password) && !Password.IsEmpty())
	{
		VeskFuzzCheck(ZARUAccountFile::Save(Folders.Saved, TEXT("fuzz"), Password));
		FString SavedAccount;
		FString SavedPassword;
		VeskFuzzCheck(ZARUAccountFile::Load(Folders.Saved, SavedAccount, SavedPassword));
		VeskFuzzCheck(SavedAccount == TEXT("fuzz") && SavedPassword == Password);
	}
	return 0;
}
