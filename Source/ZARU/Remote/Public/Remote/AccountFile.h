#pragma once

// The remembered account: <folder>/<account>.arpg holds the AES-256 (ECB)
// ciphertext of the password's stream form, zero-filled to whole blocks. Its
// key comes from the account name and a random secret of this user kept
// outside the project folder, so the file alone does not give the password away.

#include "CoreMinimal.h"

namespace ZARUAccountFile
{
	// MD5 passes over the hex text after the first digest.
	constexpr int32 KeyPasses = 16;

	// Usable as a file name inside the folder: not empty, no separators, no
	// "." or "..", no control characters, no ':'.
	ZARUREMOTE_API bool IsValidAccountName(const FString& Account);

	// The folder of the per-user secret: $XDG_CONFIG_HOME/ZARU or ~/.config/ZARU,
	// unless a test names another.
	ZARUREMOTE_API FString GetSecretFolder();
	ZARUREMOTE_API void SetSecretFolderForTesting(const FString& Folder);

	// The 32 ASCII key bytes for Account; false when the secret cannot be read or made.
	ZARUREMOTE_API bool DeriveKey(const FString& Account, TArray<uint8>& OutKey);

	// Folder with backslashes as "/" and one trailing "/" removed. False for an
	// empty account, password or folder, an account name that is no file name,
	// or a file that cannot be written (mode 0600).
	ZARUREMOTE_API bool Save(const FString& Folder, const FString& Account, const FString& Password);

	// The newest *.arpg below Folder (subfolders too): its account name and password.
	// False when there is none or its size is 0 or no multiple of 16; an
	// unreadable password leaves OutPassword empty and still returns true.
	ZARUREMOTE_API bool Load(const FString& Folder, FString& OutAccount, FString& OutPassword);
}
