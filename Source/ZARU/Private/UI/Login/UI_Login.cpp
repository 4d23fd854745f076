/*
 * Runs the account form: it sends sign-in requests, opens the registration page and fills or saves
 * the account fields. OwnerLogin, set by the login screen when it is constructed, carries the
 * request and shows messages. A sent request hides that screen, and the answer is handled there,
 * not here. SaveAccount and LoadAccount move the two fields to and from the account file.
 */
#include "UI/Login/UI_Login.h"

#include "Components/Button.h"
#include "Components/EditableTextBox.h"
#include "Engine/World.h"
#include "Game/ZARUGameInstance.h"
#include "Game/ZARUHUD.h"
#include "HAL/PlatformProcess.h"
#include "Remote/AccountFile.h"
#include "Remote/RemoteMessages.h"
#include "Settings/ZARUSettings.h"
#include "UI/Login/UI_LoginMain.h"
#include "ZARU.h"

namespace
{
	// Only a web address goes to the system browser: the setting comes from a
	// file, and the launcher would open any other kind of path or program.
	bool IsWebPageURL(const FString& URL)
	{
		FString Rest;
		if (URL.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase))
		{
			Rest = URL.Mid(8);
		}
		else if (URL.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase))
		{
			Rest = URL.Mid(7);
		}
		if (Rest.IsEmpty() || Rest[0] == TEXT('/'))
		{
			return false;
		}
		for (int32 Index = 0; Index < URL.Len(); ++Index)
		{
			const TCHAR Character = URL[Index];
			if (Character <= TEXT(' ') || Character == 0x7F)
			{
				return false;
			}
		}
		return true;
	}
}

void UUI_Login::NativeConstruct()
{
	Super::NativeConstruct();
	// Each widget may be absent; the form then works without that binding.
	if (Account != nullptr)
	{
		Account->OnTextChanged.AddDynamic(this, &UUI_Login::OnAccountChanged);
	}
	if (Password != nullptr)
	{
		Password->OnTextChanged.AddDynamic(this, &UUI_Login::OnPasswordChanged);
	}
	if (SignInButton != nullptr)
	{
		SignInButton->OnReleased.AddDynamic(this, &UUI_Login::SignIn);
	}
	if (RegisterButton != nullptr)
	{
		RegisterButton->OnReleased.AddDynamic(this, &UUI_Login::Register);
	}
}

void UUI_Login::SignIn()
{
	if (OwnerLogin == nullptr || Account == nullptr || Password == nullptr)
	{
		return;
	}
	const FString AccountText = Account->GetText().ToString();
	const FString PasswordText = Password->GetText().ToString();
	// A sign-in that reached nobody keeps the screen usable.
	if (!OwnerLogin->SendToRemote(ZARURemote::WriteLoginRequest(OwnerLogin->GetRemoteChannelID(), AccountText, PasswordText)))
	{
		OwnerLogin->ShowMessage(NSLOCTEXT("UUI_LoginMain", "LOGIN_NO_LINK", "Not linked to the account server."));
		return;
	}
	// Hidden while the answer is awaited. A failed login shows the screen again through
	// UUI_LoginMain::Fail.
	OwnerLogin->SetScreenShown(false);
}

void UUI_Login::Register()
{
	const FString URL = GetZARUSettings()->RegistrationPageURL;
	if (!IsWebPageURL(URL))
	{
		UE_LOG(ZARULog, Warning, TEXT("The registration page is not an http or https address; nothing is opened."));
		return;
	}
	// An address the platform cannot launch ends here without a message; errors from the launch
	// itself are printed below.
	if (!FPlatformProcess::CanLaunchURL(*URL))
	{
		return;
	}
	FString Error;
	FPlatformProcess::LaunchURL(*URL, nullptr, &Error);
	if (!Error.IsEmpty())
	{
		AZARUHUD::PrintError(this, FText::FromString(Error));
	}
}

void UUI_Login::OnAccountChanged(const FText& InText)
{
	if (Password != nullptr)
	{
		// A password belongs to the account it was typed for, so editing the account name empties
		// it.
		Password->SetText(FText::GetEmpty());
	}
}

void UUI_Login::OnPasswordChanged(const FText& InText)
{
}

void UUI_Login::CallDropDownBox()
{
}

// Returns false when a field is missing or the file could not be saved, which the login screen
// reports to the user.
bool UUI_Login::SaveAccount(const FString& Folder)
{
	if (Account == nullptr || Password == nullptr)
	{
		return false;
	}
	return ZARUAccountFile::Save(Folder, Account->GetText().ToString(), Password->GetText().ToString());
}

bool UUI_Login::LoadAccount(const FString& Folder)
{
	FString AccountText;
	FString PasswordText;
	// The fields are checked before the file is read, and a failed load leaves their text
	// untouched.
	if (Account == nullptr || Password == nullptr || !ZARUAccountFile::Load(Folder, AccountText, PasswordText))
	{
		return false;
	}
	// The account goes in first: its change handler empties the password, which would wipe a
	// password set earlier.
	Account->SetText(FText::FromString(AccountText));
	Password->SetText(FText::FromString(PasswordText));
	return true;
}

IMPLEMENT_VESK_CLASS(UUI_Login, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_PROPERTY(Account);
	VESK_PROPERTY(Password);
	VESK_PROPERTY(SignInButton);
	VESK_PROPERTY(RegisterButton);
	VESK_FUNCTION(SignIn);
	VESK_FUNCTION(Register);
	VESK_FUNCTION(OnAccountChanged);
	VESK_FUNCTION(OnPasswordChanged);
	VESK_FUNCTION(CallDropDownBox);
}
