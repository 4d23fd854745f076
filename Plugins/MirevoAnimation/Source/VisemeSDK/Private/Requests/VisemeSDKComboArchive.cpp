/*
 * Unpacks a zip reply held in memory into a response text, an input WAV and an output text. Read
 * walks the entries, matches them against three fixed names and has ReadEntry inflate each match
 * under a size limit. Entries with other names are ignored, and an absent one is no error: its
 * flag simply stays false. A failure on any matched entry rejects the whole reply and resets the
 * result.
 */
#include "VisemeSDKComboArchive.h"

#include <zip.h>

#include <cstring>

namespace
{
	// Reads one entry whole, refusing what claims or turns out to be more than the limit.
	bool ReadEntry(zip_t* Archive, zip_uint64_t Index, const char* Name, TArray<uint8>& Out, FString& OutError)
	{
		zip_stat_t Stat;
		zip_stat_init(&Stat);
		// The valid bits tell which fields libzip filled in, so the size is used only when its bit
		// is set.
		if (zip_stat_index(Archive, Index, 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_SIZE))
		{
			OutError = FString::Printf(TEXT("The combined reply's entry %s cannot be read"), UTF8_TO_TCHAR(Name));
			return false;
		}
		if ((Stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && Stat.encryption_method != ZIP_EM_NONE)
		{
			OutError = FString::Printf(TEXT("The combined reply's entry %s is encrypted"), UTF8_TO_TCHAR(Name));
			return false;
		}
		// Must come before the buffer is sized, since the claimed size is cast to int32 and
		// allocated there.
		if (Stat.size > zip_uint64_t(FVisemeSDKComboArchive::MaxEntryBytes))
		{
			OutError = FString::Printf(TEXT("The combined reply's entry %s is larger than %lld bytes"), UTF8_TO_TCHAR(Name), (long long)FVisemeSDKComboArchive::MaxEntryBytes);
			return false;
		}
		zip_file_t* File = zip_fopen_index(Archive, Index, 0);
		if (!File)
		{
			OutError = FString::Printf(TEXT("The combined reply's entry %s cannot be opened"), UTF8_TO_TCHAR(Name));
			return false;
		}
		// One byte more than it claims: an entry that inflates beyond its size is refused.
		Out.SetNumUninitialized(int32(Stat.size) + 1);
		zip_int64_t Total = 0;
		// One read may return fewer bytes than asked for, so reading goes on until the buffer is
		// full, the entry ends or an error occurs.
		while (Total < zip_int64_t(Out.Num()))
		{
			const zip_int64_t Got = zip_fread(File, Out.GetData() + Total, zip_uint64_t(Out.Num() - Total));
			if (Got <= 0)
			{
				if (Got < 0)
				{
					// No entry size equals -1, so a read error falls into the damaged case below.
					Total = -1;
				}
				break;
			}
			Total += Got;
		}
		zip_fclose(File);
		// For a claimed size of 100 the buffer holds 101 bytes: 100 read is accepted, while 60
		// means a short entry and 101 one that is too long.
		if (Total != zip_int64_t(Stat.size))
		{
			OutError = FString::Printf(TEXT("The combined reply's entry %s is damaged"), UTF8_TO_TCHAR(Name));
			Out.Empty();
			return false;
		}
		Out.SetNum(int32(Total));
		return true;
	}

	FString Utf8Text(const TArray<uint8>& Bytes)
	{
		// The length is passed explicitly because the entry bytes have no terminating zero.
		const FUTF8ToTCHAR Text(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
		return FString(Text.Length(), Text.Get());
	}
}

bool FVisemeSDKComboArchive::Read(const TArray<uint8>& ZipBytes, FVisemeSDKComboArchive& OutArchive, FString& OutError)
{
	OutArchive = FVisemeSDKComboArchive();
	if (ZipBytes.Num() == 0)
	{
		OutError = TEXT("The combined reply is empty");
		return false;
	}
	zip_error_t Error;
	zip_error_init(&Error);
	// The 0 means libzip does not take over the buffer, so ZipBytes must stay alive and unchanged
	// until the archive is discarded.
	zip_source_t* Source = zip_source_buffer_create(ZipBytes.GetData(), zip_uint64_t(ZipBytes.Num()), 0, &Error);
	zip_t* Archive = Source ? zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error) : nullptr;
	if (!Archive)
	{
		OutError = FString::Printf(TEXT("The combined reply is no zip archive (%s)"), UTF8_TO_TCHAR(zip_error_strerror(&Error)));
		// The archive takes over the source only when opening succeeds, so after a failure it must
		// be freed here.
		if (Source)
		{
			zip_source_free(Source);
		}
		zip_error_fini(&Error);
		return false;
	}
	zip_error_fini(&Error);

	bool bRead = true;
	const zip_int64_t Count = zip_get_num_entries(Archive, 0);
	if (Count < 0 || Count > MaxEntries)
	{
		OutError = FString::Printf(TEXT("The combined reply lists %lld entries"), (long long)Count);
		bRead = false;
	}
	const char* const Names[3] = {"response.json", "input.wav", "output.json"};
	// Names, Found and Bytes share one index, so their order must match, as must the use of Bytes
	// at the end.
	bool* const Found[3] = {&OutArchive.bHasResponse, &OutArchive.bHasInputWav, &OutArchive.bHasOutput};
	TArray<uint8> Bytes[3];
	for (zip_int64_t Index = 0; bRead && Index < Count; ++Index)
	{
		const char* EntryName = zip_get_name(Archive, zip_uint64_t(Index), ZIP_FL_ENC_RAW);
		for (int32 Which = 0; EntryName && Which < 3; ++Which)
		{
			if (std::strcmp(EntryName, Names[Which]) != 0)
			{
				continue;
			}
			if (*Found[Which])
			{
				OutError = FString::Printf(TEXT("The combined reply names %s twice"), UTF8_TO_TCHAR(Names[Which]));
				bRead = false;
			}
			else
			{
				bRead = ReadEntry(Archive, zip_uint64_t(Index), Names[Which], Bytes[Which], OutError);
				*Found[Which] = bRead;
			}
		}
	}
	// Closes the archive without writing anything, on success and failure alike.
	zip_discard(Archive);
	if (!bRead)
	{
		// An earlier entry may already have set its flag, so everything is cleared to avoid
		// reporting a half-read reply.
		OutArchive = FVisemeSDKComboArchive();
		return false;
	}
	OutArchive.ResponseJson = Utf8Text(Bytes[0]);
	OutArchive.InputWav = MoveTemp(Bytes[1]);
	OutArchive.OutputJson = Utf8Text(Bytes[2]);
	return true;
}
