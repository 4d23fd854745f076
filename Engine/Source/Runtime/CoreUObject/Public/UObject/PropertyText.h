// The engine's text form of property values, as config files hold them:
// True/False, numbers, enumerator names, object paths, and structs as
// "(Name=Value,Text="quoted")", arrays inside structs as "(A,B)", maps as
// "((Key, Value),...)". Strings are bare at the top level and quoted inside
// structs, arrays and maps (bDelimited).
#pragma once

#include "UObject/Field.h"

// Appends the text of a value of Type to Out.
void VeskExportText(const FVeskType* Type, const void* Value, FString& Out, bool bDelimited = false);
// Reads a value of Type from Text into Value; advances Text past what it read.
// False (Value possibly partly set) when the text does not fit the type.
bool VeskImportText(const FVeskType* Type, const TCHAR*& Text, void* Value, bool bDelimited = false);
// Whole-text form: the whole of Text must be one value (surrounding blanks allowed).
bool VeskImportText(const FVeskType* Type, const FString& Text, void* Value);
