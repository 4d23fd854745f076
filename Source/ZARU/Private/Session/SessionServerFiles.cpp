/*
 * Finds the Saved folder beside a local server's binary and turns a Base64 path into a real one,
 * giving back an empty string unless it names a regular file under the given folder and within the
 * size limit.
 */
#include "Session/SessionManage.h"

#include "Misc/Base64.h"
#include "Misc/Paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace MirevoSession
{
	static std::string ToUtf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	FString GetServerSavedDir(const FString& ServerPath)
	{
		// <Project>/Binaries/Linux/MirevoLocalServer: the server's project folder is two above its own.
		FString Dir = FPaths::GetPath(ServerPath);
		Dir = FPaths::GetPath(FPaths::GetPath(Dir));
		return Dir + TEXT("/Saved/");
	}

	FString DecodeServerFile(const FString& Encoded, const FString& ServerSavedDir, const TCHAR* Folder, int64 MaxBytes)
	{
		TArray<uint8> Bytes;
		if (Encoded.IsEmpty() || !FBase64::Decode(Encoded, Bytes) || Bytes.Num() == 0 || Bytes.Num() >= PATH_MAX)
		{
			return FString();
		}
		// Built from pointer and length, so a zero byte inside is kept and the next test can find
		// it.
		const std::string Path((const char*)Bytes.GetData(), (size_t)Bytes.Num());
		if (Path.find('\0') != std::string::npos)
		{
			return FString();
		}
		char Real[PATH_MAX];
		char Root[PATH_MAX];
		const std::string Allowed = ToUtf8(ServerSavedDir + Folder);
		// Links and ".." are resolved on both sides before comparing, so both must exist.
		if (!realpath(Path.c_str(), Real) || !realpath(Allowed.c_str(), Root))
		{
			return FString();
		}
		// With the slash, root "/s/Img" does not match "/s/Img2/a".
		const std::string RealPath(Real), RootPath = std::string(Root) + "/";
		struct stat Info;
		if (RealPath.rfind(RootPath, 0) != 0 || stat(Real, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_size > MaxBytes)
		{
			return FString();
		}
		return FString(UTF8_TO_TCHAR(Real));
	}
}
