// VeskPak: writes and lists pak files (docs/PakFiles.md).
//
//   VeskPak create <pak> <folder> [-mount=<mount point>] [-keyfile=<file>]
//   VeskPak list <pak> [-keyfile=<file>]
//
// create packs every file below <folder>, by its path relative to <folder>,
// under the mount point (default "../../../ZARU/Content/": the project's
// content folder). With -keyfile the index and entries are encrypted with the
// first 32 bytes of the file (the key text a client is given). The key never
// goes on the command line.
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Misc/ProgramFlags.h"
#include "VeskPakArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	int Usage()
	{
		std::fprintf(stderr, "usage: VeskPak create <pak> <folder> [-mount=<mount point>] [-keyfile=<file>]\n"
							 "       VeskPak list <pak> [-keyfile=<file>]\n");
		return 2;
	}

	// False means the file could not be opened. An empty file gives true and an empty Out, so a
	// caller that needs a certain length checks it itself, as ReadKey does.
	bool ReadBytes(const fs::path& Path, std::vector<uint8>& Out)
	{
		std::ifstream In(Path, std::ios::binary);
		if (!In)
		{
			return false;
		}
		Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
		return true;
	}

	bool ReadKey(const std::string& File, uint8 (&Key)[32])
	{
		std::vector<uint8> Bytes;
		if (!ReadBytes(File, Bytes))
		{
			std::fprintf(stderr, "cannot read the key file %s\n", File.c_str());
			return false;
		}
		// A text editor often ends the file with a line break, so trailing LF and CR bytes go
		// before the length is checked: 32 characters and "\r\n" are 34 bytes and still pass. It
		// also means that the key text cannot itself end in a line break.
		while (!Bytes.empty() && (Bytes.back() == '\n' || Bytes.back() == '\r'))
		{
			Bytes.pop_back();
		}
		if (Bytes.size() != 32)
		{
			std::fprintf(stderr, "the key file must hold exactly 32 bytes of key text\n");
			return false;
		}
		std::memcpy(Key, Bytes.data(), 32);
		return true;
	}

	// Two lowercase digits a byte, the high half first: 0xA7 gives "a7".
	std::string Hex(const uint8* Data, int Num)
	{
		static const char Digits[] = "0123456789abcdef";
		std::string Out;
		for (int I = 0; I < Num; ++I)
		{
			Out.push_back(Digits[Data[I] >> 4]);
			Out.push_back(Digits[Data[I] & 15]);
		}
		return Out;
	}
}

int main(int ArgC, char** ArgV)
{
	FVeskProgramFlags Flags;
	Flags.Program = "VeskPak";
	Flags.Usage = "create <pak> <folder> [-mount=<mount point>] [-keyfile=<file>] | list <pak> [-keyfile=<file>]";
	Flags.About = "Writes a pak file from a folder, or lists the files of one.";
	Flags.bWordsAllowed = true;
	Flags.Add("-mount=", "the mount point written into the pak (default ../../../ZARU/Content/)")
		.Add("-keyfile=", "a file of 32 key bytes: the pak's index is encrypted with it");
	// A code of 0 or more ends the program here with that code; a negative one lets it go on.
	if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	// The command and the pak path are taken by position, so both must be there before ArgV[1] and
	// ArgV[2] are read. Flags are looked for from ArgV[3] on.
	if (ArgC < 3)
	{
		return Usage();
	}
	const std::string Command = ArgV[1];
	const std::string PakPath = ArgV[2];
	std::string Folder;
	std::string MountPoint = "../../../ZARU/Content/";
	std::string KeyFile;
	for (int I = 3; I < ArgC; ++I)
	{
		const std::string Arg = ArgV[I];
		// rfind from position 0 can match only at the start, which makes it a prefix test. The 7
		// is the length of "-mount=", the 9 below that of "-keyfile=".
		if (Arg.rfind("-mount=", 0) == 0)
		{
			MountPoint = Arg.substr(7);
		}
		else if (Arg.rfind("-keyfile=", 0) == 0)
		{
			KeyFile = Arg.substr(9);
		}
		else if (Folder.empty() && Command == "create")
		{
			// Only create takes a folder, and only one: a second plain word, or a plain word after
			// list's pak path, ends in the usage text.
			Folder = Arg;
		}
		else
		{
			return Usage();
		}
	}
	uint8 Key[32] = {};
	// Decides below whether Write and ReadIndex get the key or null. An empty "-keyfile=" counts
	// as no key file.
	const bool bKey = !KeyFile.empty();
	if (bKey && !ReadKey(KeyFile, Key))
	{
		return 1;
	}

	if (Command == "create")
	{
		if (Folder.empty() || !fs::is_directory(Folder))
		{
			std::fprintf(stderr, "%s is not a folder\n", Folder.c_str());
			return 1;
		}
		std::vector<fs::path> Paths;
		for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
		{
			if (Entry.is_regular_file())
			{
				Paths.push_back(Entry.path());
			}
		}
		// The directory iterator promises no order; sorting gives the same set of files the same
		// entry order on each run.
		std::sort(Paths.begin(), Paths.end());
		TArray<VeskPak::FSource> Files;
		for (const fs::path& Path : Paths)
		{
			VeskPak::FSource Source;
			// The path inside the pak is relative and has forward slashes: with the folder /a, the
			// file /a/UI/x.png becomes UI/x.png.
			Source.Path = VeskUtf8ToString(fs::relative(Path, Folder).generic_string());
			if (!ReadBytes(Path, Source.Data))
			{
				// One unreadable file ends the run before Write is called, so no pak is written
				// with a file left out.
				std::fprintf(stderr, "cannot read %s\n", Path.c_str());
				return 1;
			}
			Files.Add(MoveTemp(Source));
		}
		FString Error;
		if (!VeskPak::Write(VeskUtf8ToString(PakPath), VeskUtf8ToString(MountPoint), Files, bKey ? Key : nullptr, Error))
		{
			std::fprintf(stderr, "%s\n", VeskStringToUtf8(Error).c_str());
			return 1;
		}
		std::printf("%s: %d entries under %s%s\n", PakPath.c_str(), Files.Num(), MountPoint.c_str(), bKey ? ", encrypted" : "");
		return 0;
	}
	if (Command == "list")
	{
		VeskPak::FIndex Index;
		FString Error;
		if (!VeskPak::ReadIndex(VeskUtf8ToString(PakPath), bKey ? Key : nullptr, Index, Error))
		{
			std::fprintf(stderr, "%s\n", VeskStringToUtf8(Error).c_str());
			return 1;
		}
		std::printf("mount point: %s\n", VeskStringToUtf8(Index.MountPoint).c_str());
		for (const VeskPak::FEntry& Entry : Index.Entries)
		{
			// Tab-separated columns: path, size, the 32-byte hash as 64 hex digits, and a fourth
			// column only for encrypted entries.
			std::printf("%s\t%llu\t%s%s\n", VeskStringToUtf8(Entry.Path).c_str(), (unsigned long long)Entry.Size, Hex(Entry.Hash, 32).c_str(),
				(Entry.Flags & VeskPak::ENTRY_Encrypted) ? "\tencrypted" : "");
		}
		return 0;
	}
	// An unknown command gets here only after its arguments and key file were read, so a bad key
	// file is reported first, with code 1.
	return Usage();
}
