/*
 * Binds UObject functions to delegates by name and calls them, singly or as a broadcast list. A
 * binding is just an object and a function name, and FindFunction resolves the name again at each
 * IsBound query and each call. The multicast delegate holds a list of such bindings and drops dead
 * ones when entries are added or removed, or when a broadcast meets one. Argument types are
 * guarded by signature tags, compared by address before a function is invoked.
 */
#include "UObject/ObjectTable.h"

// Keeps what follows the last ':' or '&' and drops blanks and parentheses. For "&UMyThing::OnHit"
// the last colon is at index 10, so Start is 11 and the name is "OnHit".
FName VeskDynamicFunctionName(const TCHAR* MemberPointerText)
{
	const FString Text(MemberPointerText);
	int32 Start = 0;
	for (int32 i = 0; i < Text.Len(); ++i)
	{
		if (Text[i] == TEXT(':') || Text[i] == TEXT('&'))
		{
			Start = i + 1;
		}
	}
	FString Name;
	for (int32 i = Start; i < Text.Len(); ++i)
	{
		const TCHAR C = Text[i];
		if (C != TEXT(' ') && C != TEXT('\t') && C != TEXT('(') && C != TEXT(')'))
		{
			Name.AppendChar(C);
		}
	}
	return FName(*Name);
}

// Object must not be null, as it is dereferenced before the first check. Tags are equal only when
// result and parameter types agree, leaving aside references and const on the parameters.
void VeskCheckDynamicBinding(const UObject* Object, FName FunctionName, const void* Signature)
{
	UFunction* Function = Object->FindFunction(FunctionName);
	checkf(Function != nullptr, TEXT("Cannot bind %s::%s by name: the function is not registered (add VESK_FUNCTION(%s) to IMPLEMENT_VESK_CLASS of its class)"),
		*Object->GetClass()->GetCppName(), *FunctionName.ToString(), *FunctionName.ToString());
	checkf(Function->GetSignature() == Signature, TEXT("Cannot bind %s::%s: its signature differs from the delegate's"), *Object->GetClass()->GetCppName(),
		*FunctionName.ToString());
}

FString VeskDelegateSignatureName(const TCHAR* DelegateTypeName)
{
	FString Name(DelegateTypeName);
	// The prefix goes only when a capital follows it: "FOnHit" gives "OnHit__DelegateSignature",
	// while "Foo" keeps its F.
	if (Name.Len() > 1 && Name[0] == TEXT('F') && Name[1] >= TEXT('A') && Name[1] <= TEXT('Z'))
	{
		Name = Name.RightChop(1);
	}
	return Name + TEXT("__DelegateSignature");
}

// Nothing is looked up here, so an unknown function name is stored without complaint and shows up
// later as IsBound() returning false.
void FScriptDelegate::BindUFunction(UObject* InObject, const FName& InFunctionName)
{
	Object = InObject;
	FunctionName = InFunctionName;
}

void FScriptDelegate::Unbind()
{
	Object.Reset();
	FunctionName = NAME_None;
}

bool FScriptDelegate::IsBound() const
{
	if (FunctionName.IsNone())
	{
		return false;
	}
	UObject* Bound = Object.Get();
	return Bound && Bound->FindFunction(FunctionName) != nullptr;
}

bool FScriptDelegate::IsBoundToObject(const void* InUserObject) const
{
	// Null is rejected first; otherwise it would match each delegate whose object is gone.
	return InUserObject && Object.Get() == InUserObject;
}

// Narrower than !IsBound(): a live object that lacks the named function is not compactable, so its
// entry stays in a multicast list.
bool FScriptDelegate::IsCompactable() const
{
	return FunctionName.IsNone() || !Object.Get();
}

FString FScriptDelegate::ToString() const
{
	UObject* Bound = Object.Get();
	return (Bound ? Bound->GetPathName() : FString(TEXT("None"))) + TEXT(".") + FunctionName.ToString();
}

// Returns false and leaves Result untouched when there is nothing to call. Args holds pointers to
// the values, in parameter order.
bool FScriptDelegate::ProcessDelegate(const void* Signature, void* const* Args, void* Result) const
{
	if (FunctionName.IsNone())
	{
		return false;
	}
	UObject* Bound = Object.Get();
	UFunction* Function = Bound ? Bound->FindFunction(FunctionName) : nullptr;
	if (!Function)
	{
		return false;
	}
	// The invoker casts the untyped argument pointers to the function's own parameter types, so
	// another signature would read them as the wrong types.
	checkf(Function->GetSignature() == Signature, TEXT("Dynamic delegate call of %s::%s with another signature"), *Bound->GetClass()->GetCppName(),
		*FunctionName.ToString());
	Function->Invoke(Bound, Args, Result);
	return true;
}

bool FMulticastScriptDelegate::IsBound() const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.IsBound())
		{
			return true;
		}
	}
	return false;
}

bool FMulticastScriptDelegate::Contains(const FScriptDelegate& Delegate) const
{
	return InvocationList.Contains(Delegate);
}

// Matches on object and name without building a delegate; a null InObject never matches.
bool FMulticastScriptDelegate::Contains(const UObject* InObject, FName InFunctionName) const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.GetFunctionName() == InFunctionName && Delegate.IsBoundToObject(InObject))
		{
			return true;
		}
	}
	return false;
}

// Adding the same binding twice makes it run twice per broadcast; AddUnique avoids that.
void FMulticastScriptDelegate::Add(const FScriptDelegate& Delegate)
{
	CompactInvocationList();
	InvocationList.Add(Delegate);
}

void FMulticastScriptDelegate::AddUnique(const FScriptDelegate& Delegate)
{
	CompactInvocationList();
	if (!InvocationList.Contains(Delegate))
	{
		InvocationList.Add(Delegate);
	}
}

void FMulticastScriptDelegate::Remove(const FScriptDelegate& Delegate)
{
	InvocationList.Remove(Delegate);
	CompactInvocationList();
}

void FMulticastScriptDelegate::Remove(const UObject* InObject, FName InFunctionName)
{
	// Walks backwards so that RemoveAt shifts only entries already visited; all duplicates of the
	// binding go.
	for (int32 i = InvocationList.Num() - 1; i >= 0; --i)
	{
		if (InvocationList[i].GetFunctionName() == InFunctionName && InvocationList[i].IsBoundToObject(InObject))
		{
			InvocationList.RemoveAt(i);
		}
	}
	CompactInvocationList();
}

void FMulticastScriptDelegate::RemoveAll(const void* InObject)
{
	for (int32 i = InvocationList.Num() - 1; i >= 0; --i)
	{
		if (InvocationList[i].IsBoundToObject(InObject))
		{
			InvocationList.RemoveAt(i);
		}
	}
	CompactInvocationList();
}

void FMulticastScriptDelegate::Clear()
{
	InvocationList.Empty();
}

TArray<UObject*> FMulticastScriptDelegate::GetAllObjects() const
{
	TArray<UObject*> Result;
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (UObject* Bound = Delegate.GetUObject())
		{
			Result.Add(Bound);
		}
	}
	return Result;
}

// Const because the const broadcast also prunes; the entries removed could no longer call
// anything.
void FMulticastScriptDelegate::CompactInvocationList() const
{
	for (int32 i = InvocationList.Num() - 1; i >= 0; --i)
	{
		if (InvocationList[i].IsCompactable())
		{
			InvocationList.RemoveAt(i);
		}
	}
}

void FMulticastScriptDelegate::ProcessMulticastDelegate(const void* Signature, void* const* Args) const
{
	// Handlers may add or remove bindings while they run, so the loop walks a copy. A binding
	// removed during the broadcast is still called if its object and function can be found.
	const TArray<FScriptDelegate> Copy = InvocationList;
	bool bAnyDead = false;
	for (const FScriptDelegate& Delegate : Copy)
	{
		// Handlers get no result slot, so they have to return void: the invoker of any other
		// function writes through Result.
		if (!Delegate.ProcessDelegate(Signature, Args, nullptr))
		{
			// A failed call alone does not trigger pruning, since the object may be alive and only
			// lack the function.
			bAnyDead = bAnyDead || Delegate.IsCompactable();
		}
	}
	if (bAnyDead)
	{
		CompactInvocationList();
	}
}
