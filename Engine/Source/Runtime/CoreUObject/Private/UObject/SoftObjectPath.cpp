/*
 * Stores an object's path as text, splits it into package and asset names, and turns it back into
 * an object by searching memory or by loading.
 */
#include "UObject/ObjectTable.h"

FSoftObjectPath::FSoftObjectPath(const UObject* Object)
{
	if (Object)
	{
		Path = Object->GetPathName();
	}
}

void FSoftObjectPath::SetPath(const FString& PathString)
{
	// Only the whole quoted form Type'Path' is unwrapped; any other quote is
	// part of the (malformed) path.
	const int32 First = PathString.Find(TEXT("'"), ESearchCase::CaseSensitive);
	const int32 Last = PathString.Find(TEXT("'"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	// For "Texture'/Game/A.B'" First is 7 and Last is 17, the final index, so the nine characters
	// between them are kept. A leading quote without a type name fails First > 0 and the text
	// stays whole.
	const bool bQuotedForm = First > 0 && Last == PathString.Len() - 1 && Last > First &&
		PathString.Mid(First + 1, Last - First - 1).Find(TEXT("'"), ESearchCase::CaseSensitive) == INDEX_NONE;
	Path = bQuotedForm ? PathString.Mid(First + 1, Last - First - 1) : PathString;
}

FString FSoftObjectPath::GetLongPackageName() const
{
	const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
	return Dot == INDEX_NONE ? Path : Path.Left(Dot);
}

// Takes the part between the first dot and the next colon: "/Game/A.B:C" gives "B", and a bare
// package path gives an empty string.
FString FSoftObjectPath::GetAssetName() const
{
	const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
	if (Dot == INDEX_NONE)
	{
		return FString();
	}
	FString Rest = Path.Mid(Dot + 1);
	const int32 Colon = Rest.Find(TEXT(":"), ESearchCase::CaseSensitive);
	return Colon == INDEX_NONE ? Rest : Rest.Left(Colon);
}

UObject* FSoftObjectPath::ResolveObject() const
{
	return IsNull() ? nullptr : StaticFindObject(nullptr, nullptr, *Path);
}

// Unlike ResolveObject this may run the load hook, when the object is not already in memory.
UObject* FSoftObjectPath::TryLoad() const
{
	return IsNull() ? nullptr : StaticLoadObject(UObject::StaticClass(), nullptr, *Path);
}
