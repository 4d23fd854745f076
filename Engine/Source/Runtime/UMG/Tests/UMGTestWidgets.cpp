/*
 * Logs what happens to the test widgets as text lines in one shared list, which the tests read
 * back in order. The child widget counts its lifecycle calls and logs them under its own name; the
 * screen inherits that and, at its first construct, binds handlers that log what its controls
 * report. The blocks at the end register properties and functions by name for layout binding and
 * dynamic delegates. The list outlives the widgets, so it has to be reset between tests.
 */
#include "UMGTestWidgets.h"

TArray<FString>& UmgEvents()
{
	// Made at the first call and shared from then on; callers get a reference, so a Reset()
	// through it empties the list for all widgets.
	static TArray<FString> Events;
	return Events;
}

void UTestChild::NativeOnInitialized()
{
	++NumInitialized;
	UmgEvents().Add(TEXT("Initialized ") + GetName());
}

FReply UTestChild::Mouse(const TCHAR* Kind, const FPointerEvent& Event)
{
	const FVector2D& Pos = Event.GetScreenSpacePosition();
	// %g drops trailing zeros, so a right press at (10, 20) on a widget named Child reads "Child
	// Down 10,20 RightMouseButton 0".
	UmgEvents().Add(FString::Printf(TEXT("%s %s %g,%g %s %g"), *GetName(), Kind, Pos.X, Pos.Y, *Event.GetEffectingButton().ToString(), Event.GetWheelDelta()));
	return bHandleMouse ? FReply::Handled() : FReply::Unhandled();
}

void UTestChild::NativeConstruct()
{
	Super::NativeConstruct();
	++NumConstruct;
	UmgEvents().Add(TEXT("Construct ") + GetName());
}

void UTestChild::NativeDestruct()
{
	++NumDestruct;
	UmgEvents().Add(TEXT("Destruct ") + GetName());
	Super::NativeDestruct();
}

void UTestChild::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	++NumTicks;
	TickedTime += InDeltaTime;
	UmgEvents().Add(TEXT("Tick ") + GetName());
}

void UTestChild::OnAnimationFinished_Implementation(const UWidgetAnimation* Animation)
{
	// Keeps the name, not the pointer, so the record does not depend on the animation object
	// staying alive.
	FinishedAnimations.Add(Animation->GetName());
}

void UTestScreen::NativeConstruct()
{
	Super::NativeConstruct();
	// As the client's screens do: bind handlers by name at construct.
	if (SignInButton && NumConstruct == 1)
	{
		// The base call above has just raised NumConstruct, so this runs at the first construct
		// and not when the screen is shown again. A layout with SignInButton must also have
		// Account, Remember, Mode and Volume, which are used here without a check.
		SignInButton->OnPressed.AddDynamic(this, &UTestScreen::OnPressed);
		SignInButton->OnReleased.AddDynamic(this, &UTestScreen::OnReleased);
		SignInButton->OnClicked.AddDynamic(this, &UTestScreen::OnClicked);
		SignInButton->OnHovered.AddDynamic(this, &UTestScreen::OnHovered);
		Account->OnTextChanged.AddDynamic(this, &UTestScreen::OnAccountChanged);
		Account->OnTextCommitted.AddDynamic(this, &UTestScreen::OnAccountCommitted);
		Remember->OnCheckStateChanged.AddDynamic(this, &UTestScreen::OnRemember);
		Mode->OnSelectionChanged.AddDynamic(this, &UTestScreen::OnMode);
		Volume->OnValueChanged.AddDynamic(this, &UTestScreen::OnVolume);
		Volume->OnMouseCaptureBegin.AddDynamic(this, &UTestScreen::OnVolumeGrabbed);
		Volume->OnMouseCaptureEnd.AddDynamic(this, &UTestScreen::OnVolumeLetGo);
	}
}

IMPLEMENT_VESK_CLASS(UTestChild, "/Script/UMGTests")
{
	VESK_PROPERTY(ChildButton);
	VESK_FUNCTION(OnPulseDone);
}

IMPLEMENT_VESK_CLASS(UTestScreen, "/Script/UMGTests")
{
	VESK_PROPERTY(Label);
	VESK_PROPERTY(Account);
	VESK_PROPERTY(SignInButton);
	VESK_PROPERTY(Remember);
	VESK_PROPERTY(Mode);
	VESK_PROPERTY(Volume);
	VESK_PROPERTY(Child);
	VESK_PROPERTY(Busy);
	// Registered like the others though the layout has no such widget: an optional property just
	// stays null.
	VESK_PROPERTY(Missing);
	VESK_FUNCTION(OnPressed);
	VESK_FUNCTION(OnReleased);
	VESK_FUNCTION(OnClicked);
	VESK_FUNCTION(OnHovered);
	VESK_FUNCTION(OnAccountChanged);
	VESK_FUNCTION(OnAccountCommitted);
	VESK_FUNCTION(OnRemember);
	VESK_FUNCTION(OnMode);
	VESK_FUNCTION(OnVolume);
	VESK_FUNCTION(OnVolumeGrabbed);
	VESK_FUNCTION(OnVolumeLetGo);
}

IMPLEMENT_VESK_CLASS(UTestRequired, "/Script/UMGTests")
{
	// Unlike VESK_PROPERTY above, this makes the widget required: content whose layout has no
	// TextBlock fails to load.
	VESK_BIND_WIDGET(TextBlock);
}
