/*
 * Collects raw key and mouse input, maps it to named actions and axes, and calls the handlers
 * bound to them. Input arriving at the controller is only queued; its tick builds a stack of input
 * components and has UPlayerInput process the queue against it. Key mappings come from the
 * project's input configuration, loaded while the controller initialises. The same pass updates
 * the pressed-key set, so key queries reflect the last processed tick and not events still
 * waiting.
 */
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerInput.h"
#include "GameFramework/HUD.h"
#include "GameFramework/Pawn.h"
#include "Components/InputComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Engine/World.h"
#include "Engine/EngineLogs.h"
#include "Content/VeskContent.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

// ---------------------------------------------------------------------------
// UInputComponent

FInputActionBinding& UInputComponent::AddActionBinding(FInputActionBinding Binding)
{
	// Each binding has its own shared allocation, so the returned reference survives growth of the
	// array and a running dispatch can keep the binding alive after it is removed.
	TSharedPtr<FInputActionBinding> Stored = MakeShared<FInputActionBinding>(MoveTemp(Binding));
	ActionBindings.Add(Stored);
	return *Stored;
}

FInputAxisBinding& UInputComponent::AddAxisBinding(FInputAxisBinding Binding)
{
	TSharedPtr<FInputAxisBinding> Stored = MakeShared<FInputAxisBinding>(MoveTemp(Binding));
	AxisBindings.Add(Stored);
	return *Stored;
}

float UInputComponent::GetAxisValue(FName AxisName) const
{
	// Returns what the last enabled input pass computed, taken from the first binding of that
	// name, or zero if the axis isn't bound here.
	for (const TSharedPtr<FInputAxisBinding>& Binding : AxisBindings)
	{
		if (Binding->AxisName == AxisName)
		{
			return Binding->AxisValue;
		}
	}
	return 0.f;
}

IMPLEMENT_VESK_CLASS(UInputComponent, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// UPlayerInput

namespace
{
	// "(A=1,B="x y",Key=LeftMouseButton)" -> pairs; quotes removed.
	bool ParseStructText(const FString& Text, TMap<FString, FString>& Out)
	{
		// Handles one flat level of fields. "()" succeeds with no pairs, a repeated key keeps its
		// last value, and a false return may leave pairs already added to Out.
		FString Body = Text.TrimStartAndEnd();
		if (!Body.StartsWith(TEXT("(")) || !Body.EndsWith(TEXT(")")))
		{
			return false;
		}
		Body = Body.Mid(1, Body.Len() - 2);
		int32 Pos = 0;
		while (Pos < Body.Len())
		{
			const int32 Eq = Body.Find(TEXT("="), ESearchCase::CaseSensitive, ESearchDir::FromStart, Pos);
			if (Eq == INDEX_NONE)
			{
				return false;
			}
			const FString Key = Body.Mid(Pos, Eq - Pos).TrimStartAndEnd();
			int32 Cursor = Eq + 1;
			FString Value;
			// Quotes let a value contain commas. There is no escape sequence, so the next quote
			// ends the value.
			if (Cursor < Body.Len() && Body[Cursor] == TEXT('"'))
			{
				const int32 Close = Body.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Cursor + 1);
				if (Close == INDEX_NONE)
				{
					return false;
				}
				Value = Body.Mid(Cursor + 1, Close - Cursor - 1);
				Cursor = Close + 1;
			}
			else
			{
				int32 Comma = Body.Find(TEXT(","), ESearchCase::CaseSensitive, ESearchDir::FromStart, Cursor);
				if (Comma == INDEX_NONE)
				{
					Comma = Body.Len();
				}
				Value = Body.Mid(Cursor, Comma - Cursor).TrimStartAndEnd();
				Cursor = Comma;
			}
			Out.Add(Key, Value);
			// Steps over separators to the next key, which also makes a trailing comma harmless.
			while (Cursor < Body.Len() && (Body[Cursor] == TEXT(',') || Body[Cursor] == TEXT(' ')))
			{
				++Cursor;
			}
			Pos = Cursor;
		}
		return true;
	}

	bool ParseBool(const TMap<FString, FString>& Fields, const TCHAR* Key)
	{
		// A missing field counts as false, so mappings only need to name the modifiers they set.
		const FString* Value = Fields.Find(Key);
		return Value && (Value->Equals(TEXT("True"), ESearchCase::IgnoreCase) || *Value == TEXT("1"));
	}
}

bool UPlayerInput::ParseActionMapping(const FString& Text, FInputActionKeyMapping& Out)
{
	TMap<FString, FString> Fields;
	// Name and key are required. Out is written only after this check, so a rejected line leaves
	// it untouched.
	if (!ParseStructText(Text, Fields) || !Fields.Contains(TEXT("ActionName")) || !Fields.Contains(TEXT("Key")))
	{
		return false;
	}
	Out.ActionName = FName(*Fields[TEXT("ActionName")]);
	Out.Key = FKey(FName(*Fields[TEXT("Key")]));
	Out.bShift = ParseBool(Fields, TEXT("bShift"));
	Out.bCtrl = ParseBool(Fields, TEXT("bCtrl"));
	Out.bAlt = ParseBool(Fields, TEXT("bAlt"));
	Out.bCmd = ParseBool(Fields, TEXT("bCmd"));
	return true;
}

bool UPlayerInput::ParseAxisMapping(const FString& Text, FInputAxisKeyMapping& Out)
{
	TMap<FString, FString> Fields;
	if (!ParseStructText(Text, Fields) || !Fields.Contains(TEXT("AxisName")) || !Fields.Contains(TEXT("Key")))
	{
		return false;
	}
	Out.AxisName = FName(*Fields[TEXT("AxisName")]);
	Out.Key = FKey(FName(*Fields[TEXT("Key")]));
	// Scale is optional: without it a held key contributes 1.
	Out.Scale = 1.f;
	if (const FString* Scale = Fields.Find(TEXT("Scale")))
	{
		Out.Scale = FCString::Atof(**Scale);
	}
	return true;
}

// Appends to the existing mappings. Loading twice would double axis values, as every matching axis
// mapping is summed, while actions would still fire once.
void UPlayerInput::LoadMappingsFromConfig()
{
	const FString File = FPaths::ProjectConfigDir() + TEXT("DefaultInput.ini");
	const TCHAR* Section = TEXT("/Script/Engine.InputSettings");
	TArray<FString> Lines;
	GConfig->GetArray(Section, TEXT("ActionMappings"), Lines, File);
	for (const FString& Line : Lines)
	{
		FInputActionKeyMapping Mapping;
		if (ParseActionMapping(Line, Mapping))
		{
			ActionMappings.Add(Mapping);
		}
		else
		{
			UE_LOG(LogEngine, Warning, TEXT("Ignoring action mapping %s"), *Line);
		}
	}
	Lines.Reset();
	GConfig->GetArray(Section, TEXT("AxisMappings"), Lines, File);
	for (const FString& Line : Lines)
	{
		FInputAxisKeyMapping Mapping;
		if (ParseAxisMapping(Line, Mapping))
		{
			AxisMappings.Add(Mapping);
		}
		else
		{
			UE_LOG(LogEngine, Warning, TEXT("Ignoring axis mapping %s"), *Line);
		}
	}
}

bool UPlayerInput::InputKey(const FKey& Key, EInputEvent Event, float AmountDepressed)
{
	if (!Key.IsValid())
	{
		return false;
	}
	// Nothing fires yet: the event waits, in arrival order, for the next ProcessInputStack.
	PendingEvents.Add({Key, Event});
	return true;
}

bool UPlayerInput::InputAxis(const FKey& Key, float Delta)
{
	if (!Key.IsValid())
	{
		return false;
	}
	// Several movements between two passes add up, so 3 followed by -1 is seen as 2.
	AxisDeltas.FindOrAdd(Key.GetFName()) += Delta;
	return true;
}

bool UPlayerInput::IsPressed(const FKey& Key) const
{
	// An event still in the queue doesn't show here until a pass has handled it.
	return PressedKeys.Contains(Key.GetFName());
}

void UPlayerInput::ProcessInputStack(const TArray<UInputComponent*>& InputStack, float DeltaTime, bool bInputEnabled)
{
	// Both queues are taken over before any handler runs, so input raised by a handler waits for
	// the next pass instead of extending this one.
	TArray<FKeyEvent> Events = MoveTemp(PendingEvents);
	PendingEvents.Reset();
	TMap<FName, float> Deltas = MoveTemp(AxisDeltas);
	AxisDeltas.Reset();

	// Key state follows the events even while input is disabled, so a button
	// held through a lock is not stuck afterwards.
	auto ActionsOf = [this](const FKey& Key)
	{
		TArray<FName> Names;
		for (const FInputActionKeyMapping& Mapping : ActionMappings)
		{
			if (Mapping.Key == Key)
			{
				// Two mappings that tie one key to the same action yield one name, so its handlers
				// run once per event.
				Names.AddUnique(Mapping.ActionName);
			}
		}
		return Names;
	};

	for (const FKeyEvent& Event : Events)
	{
		// The set is updated before dispatch, so a handler that asks IsPressed sees the state this
		// event produced. Other event types leave the set alone.
		if (Event.Event == IE_Pressed)
		{
			PressedKeys.Add(Event.Key.GetFName());
		}
		else if (Event.Event == IE_Released)
		{
			PressedKeys.Remove(Event.Key.GetFName());
		}
		if (!bInputEnabled)
		{
			continue;
		}
		const TArray<FName> Actions = ActionsOf(Event.Key);
		for (const FName& Action : Actions)
		{
			for (UInputComponent* Component : InputStack)
			{
				// Tested for each action, because an earlier handler may have destroyed the
				// component.
				if (!IsValid(Component))
				{
					continue;
				}
				// Copies: a handler may bind or clear bindings.
				TArray<TSharedPtr<FInputActionBinding>> Bindings = Component->ActionBindings;
				// The event reaches every valid component in stack order; a match in one doesn't
				// stop the others.
				for (const TSharedPtr<FInputActionBinding>& Binding : Bindings)
				{
					if (Binding->ActionName == Action && Binding->KeyEvent == Event.Event)
					{
						Binding->ActionDelegate.ExecuteIfBound();
						Binding->ActionDelegateWithKey.ExecuteIfBound(Event.Key);
					}
				}
			}
		}
	}

	// The movement taken above is dropped while input is disabled, so it can't arrive as one jump
	// when input returns.
	if (!bInputEnabled)
	{
		return;
	}
	for (UInputComponent* Component : InputStack)
	{
		if (!IsValid(Component))
		{
			continue;
		}
		TArray<TSharedPtr<FInputAxisBinding>> Bindings = Component->AxisBindings;
		for (const TSharedPtr<FInputAxisBinding>& Binding : Bindings)
		{
			// All mappings of the axis are summed. With W at 1 and S at -1, holding both gives 0;
			// a mouse movement of 5 at scale 0.5 gives 2.5.
			float Value = 0.f;
			for (const FInputAxisKeyMapping& Mapping : AxisMappings)
			{
				if (Mapping.AxisName != Binding->AxisName)
				{
					continue;
				}
				if (Mapping.Key.IsAxis1D())
				{
					if (const float* Delta = Deltas.Find(Mapping.Key.GetFName()))
					{
						Value += *Delta * Mapping.Scale;
					}
				}
				else if (PressedKeys.Contains(Mapping.Key.GetFName()))
				{
					Value += Mapping.Scale;
				}
			}
			Binding->AxisValue = Value;
			// Called on each enabled pass even when the value is zero, which is how a handler
			// learns that the axis came to rest.
			Binding->AxisDelegate.ExecuteIfBound(Value);
		}
	}
}

IMPLEMENT_VESK_CLASS(UPlayerInput, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// APlayerController

APlayerController::APlayerController()
{
	// Input is processed from TickActor, so without ticking the queued events would never reach a
	// handler.
	PrimaryActorTick.bCanEverTick = true;
}

void APlayerController::PostInitializeComponents()
{
	Super::PostInitializeComponents();
	// The class default object is a template, so it gets no input objects and isn't registered
	// with a world.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return;
	}
	PlayerInput = NewObject<UPlayerInput>(this, TEXT("PlayerInput"));
	PlayerInput->LoadMappingsFromConfig();
	// SetupInputComponent runs from here only when the component is created here; one that already
	// exists is taken as it is.
	if (!InputComponent)
	{
		InputComponent = NewObject<UInputComponent>(this, TEXT("PC_InputComponent0"));
		InputComponent->RegisterComponent();
		SetupInputComponent();
	}
	if (UWorld* World = GetWorld())
	{
		World->VeskRegisterPlayerController(this);
	}
}

// Empty hook for subclasses. InputComponent is already created and registered when
// PostInitializeComponents calls it, so an override can bind straight away.
void APlayerController::SetupInputComponent()
{
}

void APlayerController::ClientSetHUD(TSubclassOf<AHUD> NewHUDClass)
{
	// The old HUD goes first, even if there turns out to be no world to spawn a new one in.
	if (MyHUD)
	{
		MyHUD->Destroy();
		MyHUD = nullptr;
	}
	UWorld* World = GetWorld();
	// A null class means the plain AHUD, not the absence of a HUD.
	UClass* Class = NewHUDClass.Get() ? NewHUDClass.Get() : AHUD::StaticClass();
	if (World)
	{
		FActorSpawnParameters Params;
		Params.Owner = this;
		Params.Instigator = GetPawn();
		MyHUD = World->SpawnActor<AHUD>(Class, Params);
	}
}

void APlayerController::OnPossess(APawn* InPawn)
{
	Super::OnPossess(InPawn);
}

void APlayerController::OnUnPossess()
{
	Super::OnUnPossess();
}

void APlayerController::PushInputComponent(UInputComponent* Input)
{
	if (Input)
	{
		// Pushing a component again moves it to the top: [A, B] with A pushed becomes [B, A]. A
		// second copy would run its handlers twice per event.
		CurrentInputStack.Remove(Input);
		CurrentInputStack.Add(Input);
	}
}

bool APlayerController::PopInputComponent(UInputComponent* Input)
{
	// The component may sit anywhere in the stack, not just on top. Null or an absent component
	// returns false.
	return Input && CurrentInputStack.Remove(Input) > 0;
}

void APlayerController::EnableInput(APlayerController* PlayerController)
{
	// Null or the controller itself switches the controller's own input; any other controller is
	// left to the base class.
	if (PlayerController == this || PlayerController == nullptr)
	{
		bInputEnabled = true;
	}
	else
	{
		Super::EnableInput(PlayerController);
	}
}

void APlayerController::DisableInput(APlayerController* PlayerController)
{
	if (PlayerController == this || PlayerController == nullptr)
	{
		// Ticks go on processing the queue with this flag off, so only the handlers fall silent.
		bInputEnabled = false;
	}
	else
	{
		Super::DisableInput(PlayerController);
	}
}

void APlayerController::PlayerTick(float DeltaTime)
{
	if (!PlayerInput)
	{
		return;
	}
	// Pushed components (last pushed first), then the controller's own.
	TArray<UInputComponent*> Stack;
	// With A then B pushed and the controller's own component C, the order is B, A, C.
	for (int32 Index = CurrentInputStack.Num() - 1; Index >= 0; --Index)
	{
		Stack.Add(CurrentInputStack[Index]);
	}
	if (InputComponent)
	{
		Stack.Add(InputComponent);
	}
	PlayerInput->ProcessInputStack(Stack, DeltaTime, bInputEnabled);
}

void APlayerController::TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction)
{
	// Input is handled first, so the base tick already sees its effects.
	PlayerTick(DeltaTime);
	Super::TickActor(DeltaTime, TickType, ThisTickFunction);
}

bool APlayerController::GetMousePosition(float& LocationX, float& LocationY) const
{
	// Outside the viewport the two outputs are left as the caller set them.
	if (!bMouseInViewport)
	{
		return false;
	}
	LocationX = float(MouseX);
	LocationY = float(MouseY);
	return true;
}

void APlayerController::VeskSetMousePosition(double X, double Y)
{
	if (PlayerInput)
	{
		// The movement is taken against the old position, so it must be queued before MouseX and
		// MouseY are overwritten. Y is reversed to make upward movement positive: going from
		// (100,100) to (110,90) queues +10 on both axes.
		PlayerInput->InputAxis(EKeys::MouseX, float(X - MouseX));
		PlayerInput->InputAxis(EKeys::MouseY, float(MouseY - Y));
	}
	MouseX = X;
	MouseY = Y;
}

bool APlayerController::IsInputKeyDown(FKey Key) const
{
	return PlayerInput && PlayerInput->IsPressed(Key);
}

bool APlayerController::InputKey(FKey Key, EInputEvent EventType, float AmountDepressed, bool bGamepad)
{
	return PlayerInput && PlayerInput->InputKey(Key, EventType, AmountDepressed);
}

bool APlayerController::InputAxis(FKey Key, float Delta, float DeltaTime, int32 NumSamples, bool bGamepad)
{
	return PlayerInput && PlayerInput->InputAxis(Key, Delta);
}

void APlayerController::VeskTapKey(FKey Key)
{
	// Both events land in the same batch, so press and release handlers run in the next pass and
	// the key is up again when it ends.
	InputKey(Key, IE_Pressed);
	InputKey(Key, IE_Released);
}

void APlayerController::VeskMouseWheel(float Delta)
{
	InputAxis(EKeys::MouseWheelAxis, Delta);
	// The wheel also acts as a button. A delta of 3 queues 3 on the axis but taps the scroll-up
	// key once; zero taps nothing.
	if (Delta != 0.f)
	{
		VeskTapKey(Delta > 0.f ? EKeys::MouseScrollUp : EKeys::MouseScrollDown);
	}
}

bool APlayerController::VeskClickComponent(UPrimitiveComponent* Component, FKey Button)
{
	if (!bEnableClickEvents || !IsValid(Component))
	{
		return false;
	}
	// A true result means the click was dispatched, not that any handler was bound to it.
	Component->DispatchOnClicked(Button);
	return true;
}

IMPLEMENT_VESK_CLASS(APlayerController, "/Script/Engine")
{
	VESK_PROPERTY(MyHUD);
	VESK_PROPERTY(PlayerInput);
	VESK_PROPERTY(CurrentInputStack);
}
