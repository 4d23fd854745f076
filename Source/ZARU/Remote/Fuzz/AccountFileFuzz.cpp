// Any bytes as the remembered account's file, read as the login screen reads
// it: once as they are (the decryption of what no key made) and once as the
// plaintext of a file this user's key encrypted, so the password reader sees
// every form. A password that reads is saved again and reads back the same.
#include "Remote/AccountFile.h"

#include "Containers/StringConv.h"
#include "Misc/AES.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	void Check(bool bCondition)
	{
		if (!bCondition)
		{
			__builtin_trap();
		}
	}

	// A secret folder with a fixed secret, so every run derives the same key,
	// and two account folders; removed at exit.
	struct FFuzzFolders
	{
		std::string Root;
		FString Read;
		FString Saved;
		FFuzzFolders()
		{
			std::string Template = (std::filesystem::temp_directory_path() / "vesk-account-fuzz-XXXXXX").string();
			Check(::mkdtemp(Template.data()) != nullptr);
			Root = Template;
			std::filesystem::create_directories(Root + "/Secret");
			std::filesystem::create_directories(Root + "/Read");
			std::filesystem::create_directories(Root + "/Saved");
			WriteFile(Root + "/Secret/AccountSecret", (const uint8_t*)"0123456789abcdef0123456789abcdef", 32);
			ZARUAccountFile::SetSecretFolderForTesting(VeskUtf8ToString(Root + "/Secret"));
			Read = VeskUtf8ToString(Root + "/Read");
			Saved = VeskUtf8ToString(Root + "/Saved");
		}
		~FFuzzFolders()
		{
			std::error_code Error;
			std::filesystem::remove_all(Root, Error);
		}
		static void WriteFile(const std::string& Path, const uint8_t* Data, size_t Size)
		{
			FILE* File = std::fopen(Path.c_str(), "wb");
			Check(File != nullptr);
			Check(std::fwrite(Data, 1, Size, File) == Size || Size == 0);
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
		Check(Account == TEXT("fuzz") && Size > 0 && Size % FAES::AESBlockSize == 0);
	}

	TArray<uint8> Plain;
	Plain.Append(Data, (int32)Size);
	while (Plain.Num() % (int32)FAES::AESBlockSize != 0)
	{
		Plain.Add(0);
	}
	TArray<uint8> Key;
	Check(ZARUAccountFile::DeriveKey(TEXT("fuzz"), Key));
	if (Plain.Num() > 0)
	{
		Check(FAES::EncryptData(Plain.GetData(), (uint64)Plain.Num(), Key.GetData(), (uint32)Key.Num()));
	}
	FFuzzFolders::WriteFile(File, Plain.GetData(), (size_t)Plain.Num());
	Password.Empty();
	if (ZARUAccountFile::Load(Folders.Read, Account, Password) && !Password.IsEmpty())
	{
		Check(ZARUAccountFile::Save(Folders.Saved, TEXT("fuzz"), Password));
		FString SavedAccount;
		FString SavedPassword;
		Check(ZARUAccountFile::Load(Folders.Saved, SavedAccount, SavedPassword));
		Check(SavedAccount == TEXT("fuzz") && SavedPassword == Password);
	}
	return 0;
}
