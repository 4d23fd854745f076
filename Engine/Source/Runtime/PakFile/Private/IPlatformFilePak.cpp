/*
 * Lays mounted pak files over a lower platform file, so that lookups and reads try the paks first
 * and fall back to the level below. Mount reads a pak's index into Paks, and RebuildLookup
 * flattens the entries into one map from lower-case full path to pak and entry, which FindEntry
 * searches for the file methods. PakListCritical guards the list and its two derived tables; the
 * tables hold indices into Paks and must be rebuilt whenever it changes. FindOrInstall puts one
 * layer into the platform file chain, after Initialize has mounted the paks of the project's
 * content folder.
 */
#include "IPlatformFilePak.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/App.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

DEFINE_LOG_CATEGORY(LogPakFile);

namespace
{
	// The key the delegate gives, or null when none is bound.
	struct FPakKey
	{
		uint8 Bytes[32] = {};
		bool bSet = false;
		FPakKey() { bSet = FCoreDelegates::GetPakEncryptionKey(Bytes); }
		~FPakKey() { std::memset(Bytes, 0, sizeof(Bytes)); }
		// Null means that no key is set; paks without encryption can still be read then.
		const uint8* Get() const { return bSet ? Bytes : nullptr; }
	};

	// Mount points are joined to entry paths by plain concatenation, so a missing slash would
	// merge the last folder name with the first part of the entry path.
	FString WithTrailingSlash(FString Path)
	{
		if (!Path.EndsWith(TEXT("/")))
		{
			Path += TEXT("/");
		}
		return Path;
	}
}

FPakFile::FPakFile(IPlatformFile* LowerLevel, const TCHAR* InFilename, bool bIsSigned, bool bLoadIndex)
	: Filename(InFilename ? InFilename : TEXT(""))
{
	const FString Full = FPakPlatformFile::NormalizePath(Filename);
	if (LowerLevel && !LowerLevel->FileExists(*Full))
	{
		Error = FString::Printf(TEXT("%s is not a file"), *Filename);
		return;
	}
	const FPakKey Key;
	bValid = VeskPak::ReadIndex(Full, Key.Get(), Index, Error);
	// Even without bLoadIndex the index is read and checked in full; only the entries are dropped,
	// and the mount point stays available.
	if (bValid && !bLoadIndex)
	{
		Index.Entries.Empty();
	}
}

namespace
{
	// Owns the process's pak layer; takes it out of the chain at exit.
	struct FProcessPakLayer
	{
		std::unique_ptr<FPakPlatformFile> Layer;
		~FProcessPakLayer()
		{
			// The lower level is restored only while this layer is still the topmost one; if
			// something else has been installed over it, the chain is left as it is.
			if (Layer && &FPlatformFileManager::Get().GetPlatformFile() == Layer.get() && Layer->GetLowerLevel())
			{
				FPlatformFileManager::Get().SetPlatformFile(*Layer->GetLowerLevel());
			}
		}
	};
}

FPakPlatformFile* FPakPlatformFile::FindOrInstall()
{
	static FCriticalSection InstallLock;
	FScopeLock Lock(&InstallLock);
	// Searching the chain by type name makes repeated calls return the same layer, and is what
	// justifies the cast below.
	if (IPlatformFile* Existing = FPlatformFileManager::Get().FindPlatformFile(GetTypeName()))
	{
		return static_cast<FPakPlatformFile*>(Existing);
	}
	static FProcessPakLayer Holder;
	std::unique_ptr<FPakPlatformFile> Layer = std::make_unique<FPakPlatformFile>();
	// Initialisation comes before SetPlatformFile, so the layer wraps the file that was topmost
	// until now and has its paks mounted before others can reach it. On failure the layer is
	// dropped and the chain stays unchanged.
	if (!Layer->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), TEXT("")))
	{
		return nullptr;
	}
	FPlatformFileManager::Get().SetPlatformFile(*Layer);
	Holder.Layer = std::move(Layer);
	return Holder.Layer.get();
}

FPakPlatformFile::FPakPlatformFile() = default;
FPakPlatformFile::~FPakPlatformFile() = default;

FString FPakPlatformFile::NormalizePath(const FString& Path)
{
	return FPaths::ConvertRelativePathToFull(Path);
}

// Turns a pak's mount point into an absolute folder with a trailing slash. For a project named
// Demo, "../../../Demo/Content/" becomes Content/ below the project folder, wherever that folder
// really is and whatever it is called. Other relative points are taken from Binaries/Linux/ in the
// project, so "../../../Engine/" lands beside the project folder. Absolute points are only
// normalised.
FString FPakPlatformFile::ResolveMountPoint(const FString& MountPoint)
{
	FString Point = MountPoint;
	FPaths::NormalizeFilename(Point);
	const FString ProjectPrefix = FString(TEXT("../../../")) + FApp::GetProjectName() + TEXT("/");
	if (FApp::HasProjectName() && Point.StartsWith(ProjectPrefix, ESearchCase::IgnoreCase))
	{
		return WithTrailingSlash(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir(), Point.Mid(ProjectPrefix.Len())));
	}
	if (FPaths::IsRelative(Point))
	{
		return WithTrailingSlash(FPaths::ConvertRelativePathToFull(FPaths::ProjectDir() + TEXT("Binaries/Linux/"), Point));
	}
	return WithTrailingSlash(FPaths::ConvertRelativePathToFull(Point));
}

// Gives the form under which files and folders are stored and sought: lower case, no trailing
// slashes. The length test keeps the root "/" from shrinking to an empty string.
FString FPakPlatformFile::Key(const FString& NormalizedPath)
{
	FString Lower = NormalizedPath.ToLower();
	while (Lower.Len() > 1 && Lower.EndsWith(TEXT("/")))
	{
		Lower = Lower.LeftChop(1);
	}
	return Lower;
}

bool FPakPlatformFile::Initialize(IPlatformFile* Inner, const TCHAR* CmdLine)
{
	if (!Inner)
	{
		return false;
	}
	LowerLevel = Inner;
	TArray<FString> Found;
	const FString Folder = FPaths::ProjectContentDir() + TEXT("Paks");
	IFileManager::Get().FindFiles(Found, *(Folder / TEXT("*.pak")), true, false);
	// The position in the sorted list becomes the read order, so names decide priority whatever
	// order the disk lists them in: with a.pak at 0 and b.pak at 1, a file in both is read from
	// b.pak.
	Found.Sort();
	for (int32 I = 0; I < Found.Num(); ++I)
	{
		// The result is ignored on purpose of the return value below: a pak that fails to mount is
		// logged, and the others are still tried.
		Mount(*(Folder / Found[I]), uint32(I));
	}
	return true;
}

bool FPakPlatformFile::Mount(const TCHAR* InPakFilename, uint32 PakOrder, const TCHAR* InPath, bool bLoadIndex)
{
	if (!LowerLevel || !InPakFilename || !*InPakFilename)
	{
		return false;
	}
	const FString Given(InPakFilename);
	const FString Full = NormalizePath(Given);
	{
		FScopeLock Lock(&PakListCritical);
		for (const FMountedPak& Pak : Paks)
		{
			// Comparing normalised full paths without case catches the same pak given under two
			// spellings.
			if (Pak.FullFilename.Equals(Full, ESearchCase::IgnoreCase))
			{
				UE_LOG(LogPakFile, Warning, TEXT("%s is already mounted"), *Given);
				return false;
			}
		}
	}
	FPakFile PakFile(LowerLevel, *Full, false, true);
	if (!PakFile.IsValid())
	{
		UE_LOG(LogPakFile, Error, TEXT("Failed to mount %s: %s"), *Given, *PakFile.GetError());
		return false;
	}
	FMountedPak Pak;
	Pak.Filename = Given;
	Pak.FullFilename = Full;
	// A path from the caller, if not empty, replaces the mount point stored in the pak.
	Pak.MountPoint = ResolveMountPoint(InPath && *InPath ? FString(InPath) : PakFile.GetMountPoint());
	Pak.ReadOrder = PakOrder;
	// Without the index the pak counts as mounted but adds nothing to the lookup or to file
	// listings.
	Pak.Entries = bLoadIndex ? PakFile.GetEntries() : TArray<VeskPak::FEntry>();
	{
		FScopeLock Lock(&PakListCritical);
		Paks.Add(MoveTemp(Pak));
		RebuildLookup();
	}
	// Pak has been moved into the list by now, so the mount point is worked out again for the
	// message.
	UE_LOG(LogPakFile, Log, TEXT("Mounted %s at %s (%d entries)"), *Given, *ResolveMountPoint(InPath && *InPath ? FString(InPath) : PakFile.GetMountPoint()), PakFile.GetEntries().Num());
	// Sent after the lookup is rebuilt and the list lock released, so a handler can already find
	// the new files.
	FCoreDelegates::OnPakFileMounted().Broadcast(Given);
	return true;
}

bool FPakPlatformFile::Unmount(const TCHAR* InPakFilename)
{
	const FString Full = NormalizePath(FString(InPakFilename ? InPakFilename : TEXT("")));
	FString Given;
	{
		FScopeLock Lock(&PakListCritical);
		const int32 Index = Paks.IndexOfByPredicate([&](const FMountedPak& Pak) { return Pak.FullFilename.Equals(Full, ESearchCase::IgnoreCase); });
		if (Index == INDEX_NONE)
		{
			return false;
		}
		// The name is copied before the removal because the broadcast below reports it as it was
		// given to Mount. Removing an element shifts the later indices, which makes the rebuild
		// necessary.
		Given = Paks[Index].Filename;
		Paks.RemoveAt(Index);
		RebuildLookup();
	}
	UE_LOG(LogPakFile, Log, TEXT("Unmounted %s"), *Given);
	FCoreDelegates::OnPakFileUnmounted().Broadcast(Given);
	return true;
}

void FPakPlatformFile::GetMountedPakFilenames(TArray<FString>& OutPakFilenames)
{
	FScopeLock Lock(&PakListCritical);
	OutPakFilenames.Empty();
	for (const FMountedPak& Pak : Paks)
	{
		OutPakFilenames.Add(Pak.Filename);
	}
}

// Appends to OutFileList without clearing it, unlike GetMountedPakFilenames; a pak that is not
// mounted adds nothing.
void FPakPlatformFile::GetFilenamesInPakFile(const FString& InPakFilename, TArray<FString>& OutFileList)
{
	const FString Full = NormalizePath(InPakFilename);
	FScopeLock Lock(&PakListCritical);
	for (const FMountedPak& Pak : Paks)
	{
		if (Pak.FullFilename.Equals(Full, ESearchCase::IgnoreCase))
		{
			for (const VeskPak::FEntry& Entry : Pak.Entries)
			{
				OutFileList.Add(Pak.MountPoint + Entry.Path);
			}
		}
	}
}

// The caller must hold PakListCritical, since this reads Paks and refills both tables.
void FPakPlatformFile::RebuildLookup()
{
	Lookup.Empty();
	Folders.Empty();
	// Higher read order wins; at equal order the pak mounted later wins.
	std::vector<int32> Order(size_t(Paks.Num()));
	for (int32 I = 0; I < Paks.Num(); ++I)
	{
		Order[size_t(I)] = I;
	}
	// Paks are visited in ascending order and a later Add replaces an earlier one under the same
	// key. With read orders 5, 0, 5 the visit goes 1, 0, 2, so pak 2 wins; the stable sort is what
	// keeps 0 before 2.
	std::stable_sort(Order.begin(), Order.end(), [this](int32 A, int32 B) { return Paks[A].ReadOrder < Paks[B].ReadOrder; });
	for (int32 PakIndex : Order)
	{
		const FMountedPak& Pak = Paks[PakIndex];
		for (int32 E = 0; E < Pak.Entries.Num(); ++E)
		{
			const FString Path = Key(Pak.MountPoint + Pak.Entries[E].Path);
			Lookup.Add(Path, TPair<int32, int32>(PakIndex, E));
			// Walks up through the parents and stops at the first known folder, whose own parents
			// were added along with it. After "/a/b/c.txt" has added "/a/b" and "/a", a second
			// file in "/a/b" adds nothing.
			for (FString Folder = FPaths::GetPath(Path); !Folder.IsEmpty() && !Folders.Contains(Folder); Folder = FPaths::GetPath(Folder))
			{
				Folders.Add(Folder);
			}
		}
	}
}

bool FPakPlatformFile::FindEntry(const TCHAR* Filename, FFound& Out)
{
	if (!Filename || !*Filename)
	{
		return false;
	}
	const FString Wanted = Key(NormalizePath(FString(Filename)));
	FScopeLock Lock(&PakListCritical);
	const TPair<int32, int32>* Hit = Lookup.Find(Wanted);
	if (!Hit)
	{
		return false;
	}
	// The pak name and entry are copied out under the lock, so the caller can go on using them
	// after an unmount or rebuild.
	Out.PakFile = Paks[Hit->Key].FullFilename;
	Out.Entry = Paks[Hit->Key].Entries[Hit->Value];
	return true;
}

bool FPakPlatformFile::FileExists(const TCHAR* Filename)
{
	FFound Found;
	return FindEntry(Filename, Found) || LowerLevel->FileExists(Filename);
}

int64 FPakPlatformFile::FileSize(const TCHAR* Filename)
{
	FFound Found;
	// Size is the plain length, not the stored one, which may include encryption padding.
	return FindEntry(Filename, Found) ? int64(Found.Entry.Size) : LowerLevel->FileSize(Filename);
}

FDateTime FPakPlatformFile::GetTimeStamp(const TCHAR* Filename)
{
	FFound Found;
	// Entries carry no time of their own, so a packed file reports the time of its pak.
	return FindEntry(Filename, Found) ? LowerLevel->GetTimeStamp(*Found.PakFile) : LowerLevel->GetTimeStamp(Filename);
}

bool FPakPlatformFile::DirectoryExists(const TCHAR* Directory)
{
	const FString Wanted = Key(NormalizePath(FString(Directory ? Directory : TEXT(""))));
	{
		FScopeLock Lock(&PakListCritical);
		if (Folders.Contains(Wanted))
		{
			return true;
		}
	}
	return LowerLevel->DirectoryExists(Directory);
}

// Collects all names first and visits them afterwards, so a name on both disk and pak is reported
// once and the visitor runs without the list lock held. Returns false when neither source knows
// the folder, and also when the visitor stops early.
bool FPakPlatformFile::IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	// Names below Directory: the disk's, then the paks' (which win a clash).
	std::map<std::u16string, bool> Names;
	const bool bOnDisk = LowerLevel->IterateDirectory(Directory, [&](const TCHAR* Path, bool bIsDir)
	{
		Names[std::u16string(*FPaths::GetCleanFilename(FString(Path)))] = bIsDir;
		return true;
	});
	const FString Wanted = Key(NormalizePath(FString(Directory ? Directory : TEXT("")))) + TEXT("/");
	bool bInPaks = false;
	{
		FScopeLock Lock(&PakListCritical);
		for (const FMountedPak& Pak : Paks)
		{
			for (const VeskPak::FEntry& Entry : Pak.Entries)
			{
				const FString Full = Pak.MountPoint + Entry.Path;
				if (!Full.StartsWith(Wanted, ESearchCase::IgnoreCase))
				{
					continue;
				}
				bInPaks = true;
				const FString Rest = Full.Mid(Wanted.Len());
				int32 Slash = INDEX_NONE;
				// Only the first part below the folder counts. Listing Content, the entry
				// "Maps/Hall.umap" yields the folder "Maps", and a rest without a slash is a file
				// directly inside. Many entries may share a folder; emplace leaves the name alone
				// once it is there.
				if (Rest.FindChar(TEXT('/'), Slash))
				{
					Names.emplace(std::u16string(*Rest.Left(Slash)), true);
				}
				else
				{
					Names[std::u16string(*Rest)] = false;
				}
			}
		}
	}
	if (!bOnDisk && !bInPaks)
	{
		return false;
	}
	// Visited paths start with the folder as the caller spelled it, not with the normalised form
	// used for matching.
	FString Prefix(Directory ? Directory : TEXT(""));
	if (!Prefix.IsEmpty() && !Prefix.EndsWith(TEXT("/")) && !Prefix.EndsWith(TEXT("\\")))
	{
		Prefix += TEXT("/");
	}
	for (const auto& [Name, bIsDir] : Names)
	{
		const FString Path = Prefix + FString(Name.c_str());
		if (!Visitor.Visit(*Path, bIsDir))
		{
			return false;
		}
	}
	return true;
}

bool FPakPlatformFile::VeskReadFile(const TCHAR* Filename, TArray<uint8>& Out)
{
	FFound Found;
	if (!FindEntry(Filename, Found))
	{
		return LowerLevel->VeskReadFile(Filename, Out);
	}
	const FPakKey Key;
	FString Error;
	// A packed file that cannot be read is an error; there is no fallback to a disk file of the
	// same name.
	if (!VeskPak::ReadEntry(Found.PakFile, Found.Entry, Key.Get(), Out, Error))
	{
		UE_LOG(LogPakFile, Error, TEXT("Cannot read %s: %s"), Filename, *Error);
		return false;
	}
	return true;
}

// The lower level cannot see packed files, so their content is read into memory in full and saved
// at the target.
bool FPakPlatformFile::CopyFile(const TCHAR* To, const TCHAR* From)
{
	FFound Found;
	if (!FindEntry(From, Found))
	{
		return LowerLevel->CopyFile(To, From);
	}
	TArray<uint8> Bytes;
	return VeskReadFile(From, Bytes) && FFileHelper::SaveArrayToFile(Bytes, To);
}
