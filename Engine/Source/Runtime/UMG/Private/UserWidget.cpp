/*
 * Creates user widgets, moves them on and off the screen and advances their animations.
 * VeskCreateWidget picks the outer and owning player, then Initialize builds the layout once.
 * AddToViewport lists the widget with FVeskViewport before the enter-screen hooks run, and
 * RemoveFromParent undoes both. While the widget is painted, VeskTick reaches TickAnimations
 * through NativeTick. That steps the players in ActiveSequencePlayers, and FinishAnimation drops
 * the ended ones and tells the listeners. Listeners may start or stop animations, so loops that
 * end in FinishAnimation walk a copy of the array.
 */
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Blueprint/VeskViewport.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "UObject/GarbageCollection.h"
#include "UMGPrivate.h"

// ---------------------------------------------------------------------------
// Sequence player

FString UWidgetAnimation::GetDisplayLabel() const
{
	FString Name = GetName();
	if (Name.EndsWith(TEXT("_INST")))
	{
		// The suffix is five characters long, so "Fade_INST" becomes "Fade".
		Name = Name.LeftChop(5);
	}
	return Name;
}

void UUMGSequencePlayer::Play(float StartAtTime, int32 InNumLoops, EUMGSequencePlayMode::Type InPlayMode, float InPlaybackSpeed)
{
	const float Start = Animation ? Animation->GetStartTime() : 0.f;
	const float End = Animation ? Animation->GetEndTime() : 0.f;
	PlayMode = InPlayMode;
	// A negative count becomes 0, which Tick takes as looping without end.
	NumLoops = FMath::Max(InNumLoops, 0);
	// Direction comes from the play mode alone, so a negative speed plays at its magnitude. At
	// speed 0 the player stays Playing but its time stands still.
	PlaybackSpeed = FMath::Abs(InPlaybackSpeed);
	LoopsDone = 0;
	bBackwards = PlayMode == EUMGSequencePlayMode::Reverse;
	// Reverse measures StartAtTime back from the end: with a range of 1 to 5 and StartAtTime 1 it
	// begins at 4, while the other modes begin at 2. The clamp below keeps an offset beyond the
	// range on its edge.
	CurrentTime = bBackwards ? End - StartAtTime : Start + StartAtTime;
	CurrentTime = FMath::Clamp(CurrentTime, Start, FMath::Max(Start, End));
	Status = EMovieScenePlayerStatus::Playing;
}

// Returns true only in the call that ends playback, so the owner finishes a player once. A player
// that is not Playing returns false without moving.
bool UUMGSequencePlayer::Tick(float DeltaTime)
{
	if (Status != EMovieScenePlayerStatus::Playing)
	{
		return false;
	}
	const float Start = Animation ? Animation->GetStartTime() : 0.f;
	const float End = Animation ? FMath::Max(Animation->GetEndTime(), Start) : Start;
	// This also keeps the loop below finite: with an empty range Room would be 0, Step would never
	// shrink, and an endless animation would never leave the loop.
	if (End <= Start)
	{
		// Nothing to play: done at the first tick, even when looping for ever.
		CurrentTime = Start;
		Status = EMovieScenePlayerStatus::Stopped;
		return true;
	}
	float Step = DeltaTime * PlaybackSpeed;
	// Time left over when a leg ends is spent on the next one, so long frames do not slow a loop.
	// With an endless forward range of 0 to 2, a time of 1.5 and a step of 1, the first 0.5
	// reaches the end and the other 0.5 leaves the time at 0.5.
	while (Step > 0.f)
	{
		const float Room = bBackwards ? CurrentTime - Start : End - CurrentTime;
		if (Step < Room)
		{
			CurrentTime += bBackwards ? -Step : Step;
			break;
		}
		Step -= Room;
		CurrentTime = bBackwards ? Start : End;
		// A leg ended. PingPong turns once at the end before the loop counts.
		if (PlayMode == EUMGSequencePlayMode::PingPong && !bBackwards)
		{
			bBackwards = true;
			continue;
		}
		// A PingPong loop is the way out and back, so one loop ends at Start. Forward ends at End,
		// and Reverse at Start.
		++LoopsDone;
		if (NumLoops != 0 && LoopsDone >= NumLoops)
		{
			Status = EMovieScenePlayerStatus::Stopped;
			return true;
		}
		// PingPong is already at Start here and only turns round; the other modes jump back to the
		// edge they began from.
		if (PlayMode == EUMGSequencePlayMode::PingPong)
		{
			bBackwards = false;
		}
		else
		{
			CurrentTime = bBackwards ? End : Start;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------
// Widget tree

UWidget* UWidgetTree::VeskConstructWidget(UClass* WidgetClass, FName WidgetName)
{
	if (!WidgetClass || !WidgetClass->IsChildOf(UWidget::StaticClass()) || WidgetClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	// New widgets are placed under the tree's outer, not under the tree itself.
	UObject* Owner = GetOuter();
	// User widgets need the owning player and the Initialize call that VeskCreateWidget gives
	// them; a bare NewObject would leave out both.
	if (WidgetClass->IsChildOf(UUserWidget::StaticClass()))
	{
		return VeskCreateWidget(Owner, WidgetClass, WidgetName);
	}
	return NewObject<UWidget>(Owner, WidgetClass, WidgetName, RF_Transactional);
}

UWidget* UWidgetTree::FindWidget(const FName& Name) const
{
	TArray<UWidget*> Pending;
	if (RootWidget)
	{
		Pending.Add(RootWidget);
	}
	// Breadth first: VeskGetChildWidgets appends to the array being walked, hence the index and
	// the fresh Num() each round. If a name occurs twice, the widget nearer the root wins.
	for (int32 i = 0; i < Pending.Num(); ++i)
	{
		UWidget* Widget = Pending[i];
		if (Widget->GetFName() == Name)
		{
			return Widget;
		}
		// The layout's own widgets only: nested user widgets keep their names to themselves.
		if (!Widget->IsA<UUserWidget>())
		{
			Widget->VeskGetChildWidgets(Pending);
		}
	}
	return nullptr;
}

// ---------------------------------------------------------------------------
// UUserWidget

UUserWidget::UUserWidget()
{
	WidgetTree = CreateDefaultSubobject<UWidgetTree>(TEXT("WidgetTree"), true);
}

// Safe to call again: later calls return true without rebuilding. The flag is set only after the
// layout is built, so a failed build can be tried again, and before NativeOnInitialized, so a
// nested call returns at once.
bool UUserWidget::Initialize()
{
	if (bInitialized)
	{
		return true;
	}
	if (const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(GetClass()))
	{
		if (!WidgetClass->VeskBuildLayout(this))
		{
			return false;
		}
	}
	bInitialized = true;
	NativeOnInitialized();
	return true;
}

// The owning player's world comes first, then the first world found up the outer chain. The chain
// alone may not lead to the right one, as a widget can sit under the game instance.
UWorld* UUserWidget::GetWorld() const
{
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	if (APlayerController* Player = OwningPlayer.Get())
	{
		if (UWorld* World = Player->GetWorld())
		{
			return World;
		}
	}
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (UWorld* World = Outer->GetWorld())
		{
			return World;
		}
	}
	return nullptr;
}

UWidget* UUserWidget::GetWidgetFromName(const FName& Name) const
{
	return WidgetTree ? WidgetTree->FindWidget(Name) : nullptr;
}

void UUserWidget::VeskGetChildWidgets(TArray<UWidget*>& OutChildren) const
{
	if (UWidget* Root = GetRootWidget())
	{
		OutChildren.Add(Root);
	}
}

FVector2D UUserWidget::VeskComputeDesiredSize() const
{
	// An explicit size wins as soon as one component is non-zero, so (100, 0) is returned as it is
	// and the content is not measured.
	if (!VeskUMG::IsZeroSize(DesiredSize))
	{
		return DesiredSize;
	}
	const UWidget* Root = GetRootWidget();
	return Root ? Root->VeskComputeDesiredSize() : FVector2D(0, 0);
}

void UUserWidget::VeskArrangeChildren(const FVector2D& Size)
{
	if (UWidget* Root = GetRootWidget())
	{
		Root->VeskArrange(Size);
	}
}

// Returns true only when the state changed, so repeated reports of the same hover state send no
// further events.
bool UUserWidget::VeskUserHover(bool bHovered)
{
	if (bVeskHovered == bHovered)
	{
		return false;
	}
	bVeskHovered = bHovered;
	if (bHovered)
	{
		NativeOnMouseEnter(GetCachedGeometry(), FPointerEvent());
	}
	else
	{
		NativeOnMouseLeave(FPointerEvent());
	}
	return true;
}

void UUserWidget::AddToViewport(int32 ZOrder)
{
	if (IsInViewport())
	{
		UE_LOG(LogUMG, Warning, TEXT("The widget %s has already been added to the screen"), *GetName());
		return;
	}
	if (GetParent())
	{
		UE_LOG(LogUMG, Warning, TEXT("The widget %s already has a parent widget; it cannot also be added to the viewport"), *GetName());
		return;
	}
	// Listed first, so IsInViewport() is already true while NativeConstruct runs, and a
	// RemoveFromParent() made there finds the entry.
	FVeskViewport::Get().Add(this, ZOrder);
	VeskEnterScreen();
}

bool UUserWidget::IsInViewport() const
{
	return FVeskViewport::Get().Contains(this);
}

void UUserWidget::RemoveFromParent()
{
	// The entry is gone before the leave hooks run, so a second RemoveFromParent() from
	// NativeDestruct does not start over. A widget that was not in the viewport is taken out of
	// its panel instead.
	if (FVeskViewport::Get().Remove(this))
	{
		VeskLeaveScreen();
		return;
	}
	Super::RemoveFromParent();
}

void UUserWidget::BeginDestroy()
{
	// Drops only the list entry, so the viewport does not keep a destroyed widget; the
	// leave-screen hooks are not run from here.
	FVeskViewport::Get().Remove(this);
	Super::BeginDestroy();
}

void UUserWidget::VeskOnEnterScreen()
{
	// The layout first, so children construct before their parent.
	if (UWidget* Root = GetRootWidget())
	{
		Root->VeskEnterScreen();
	}
	// Checked before each step, because a child's construction or NativePreConstruct may have
	// taken this widget off the screen again.
	if (VeskIsOnScreen())
	{
		NativePreConstruct();
	}
	if (VeskIsOnScreen())
	{
		NativeConstruct();
	}
}

void UUserWidget::VeskOnLeaveScreen()
{
	// Hover is cleared without a NativeOnMouseLeave. NativeDestruct then runs before the children
	// leave, the reverse of the order on entering.
	bVeskHovered = false;
	NativeDestruct();
	if (UWidget* Root = GetRootWidget())
	{
		Root->VeskLeaveScreen();
	}
}

void UUserWidget::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	// Animations advance here and not in VeskTick, so an override that does not call this version
	// freezes them.
	TickAnimations(InDeltaTime);
}

void UUserWidget::VeskTick(float DeltaTime)
{
	NativeTick(GetCachedGeometry(), DeltaTime);
}

// ---------------------------------------------------------------------------
// Animations

UUMGSequencePlayer* UUserWidget::PlayAnimation(UWidgetAnimation* InAnimation, float StartAtTime, int32 NumLoopsToPlay, EUMGSequencePlayMode::Type PlayMode, float PlaybackSpeed, bool bRestoreState)
{
	if (!InAnimation)
	{
		return nullptr;
	}
	UUMGSequencePlayer* Player = nullptr;
	// An animation has at most one active player. Playing it again restarts that player, and the
	// run cut short reports no finish.
	for (UUMGSequencePlayer* Existing : ActiveSequencePlayers)
	{
		if (Existing && Existing->Animation == InAnimation)
		{
			Player = Existing;
			break;
		}
	}
	if (!Player)
	{
		Player = NewObject<UUMGSequencePlayer>(this);
		Player->Animation = InAnimation;
		ActiveSequencePlayers.Add(Player);
	}
	Player->Play(StartAtTime, NumLoopsToPlay, PlayMode, PlaybackSpeed);
	// Called once the player is listed and running, so the handler can already query or stop the
	// animation.
	OnAnimationStarted(InAnimation);
	return Player;
}

void UUserWidget::StopAnimation(const UWidgetAnimation* InAnimation)
{
	// A copy, since FinishAnimation removes from the array and runs handlers. The status test
	// skips players that such a handler has already stopped.
	for (UUMGSequencePlayer* Player : TArray<UUMGSequencePlayer*>(ActiveSequencePlayers))
	{
		if (Player && Player->Animation == InAnimation && Player->GetPlaybackStatus() == EMovieScenePlayerStatus::Playing)
		{
			Player->Stop();
			// A stopped animation reports its finish just like one that ran to its end.
			FinishAnimation(Player);
		}
	}
}

bool UUserWidget::IsAnimationPlaying(const UWidgetAnimation* InAnimation) const
{
	for (UUMGSequencePlayer* Player : ActiveSequencePlayers)
	{
		if (Player && Player->Animation == InAnimation && Player->GetPlaybackStatus() == EMovieScenePlayerStatus::Playing)
		{
			return true;
		}
	}
	return false;
}

bool UUserWidget::IsAnyAnimationPlaying() const
{
	for (UUMGSequencePlayer* Player : ActiveSequencePlayers)
	{
		if (Player && Player->GetPlaybackStatus() == EMovieScenePlayerStatus::Playing)
		{
			return true;
		}
	}
	return false;
}

float UUserWidget::GetAnimationCurrentTime(const UWidgetAnimation* InAnimation) const
{
	for (UUMGSequencePlayer* Player : ActiveSequencePlayers)
	{
		if (Player && Player->Animation == InAnimation)
		{
			return Player->GetCurrentTime();
		}
	}
	// 0 also stands for an animation with no active player, so the result alone does not show
	// whether it is playing.
	return 0.f;
}

void UUserWidget::BindToAnimationFinished(UWidgetAnimation* Animation, FWidgetAnimationDynamicEvent Delegate)
{
	// The same animation and delegate are kept once, so binding again does not make the handler
	// fire twice.
	for (const FAnimationFinishedBinding& Binding : AnimationFinishedBindings)
	{
		if (Binding.Animation == Animation && Binding.Delegate == Delegate)
		{
			return;
		}
	}
	AnimationFinishedBindings.Add({Animation, Delegate});
}

void UUserWidget::TickAnimations(float DeltaTime)
{
	// The copy lets handlers start and stop animations during the pass. Contains() skips players
	// removed meanwhile, and players added meanwhile first advance on the next tick.
	for (UUMGSequencePlayer* Player : TArray<UUMGSequencePlayer*>(ActiveSequencePlayers))
	{
		if (Player && ActiveSequencePlayers.Contains(Player) && Player->Tick(DeltaTime))
		{
			FinishAnimation(Player);
		}
	}
}

void UUserWidget::FinishAnimation(UUMGSequencePlayer* Player)
{
	// Removed before anyone is told, so a handler that plays the animation again gets a new player
	// that stays listed.
	ActiveSequencePlayers.Remove(Player);
	UWidgetAnimation* Animation = Player->Animation;
	OnAnimationFinished(Animation);
	// Bindings stay in place after firing. One added by a handler waits for the next finish, as
	// this pass uses a copy.
	for (const FAnimationFinishedBinding& Binding : TArray<FAnimationFinishedBinding>(AnimationFinishedBindings))
	{
		if (Binding.Animation == Animation)
		{
			Binding.Delegate.ExecuteIfBound();
		}
	}
}

// AnimationFinishedBindings is not among the properties registered below, so the animations it
// holds are reported to the collector here.
void UUserWidget::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	for (FAnimationFinishedBinding& Binding : static_cast<UUserWidget*>(InThis)->AnimationFinishedBindings)
	{
		Collector.AddReferencedObject(Binding.Animation, InThis);
	}
}

// ---------------------------------------------------------------------------
// CreateWidget

UUserWidget* VeskCreateWidget(UObject* OwningObject, UClass* UserWidgetClass, FName WidgetName, const UClass* RequiredClass)
{
	if (!OwningObject || !UserWidgetClass)
	{
		return nullptr;
	}
	if (!UserWidgetClass->IsChildOf(UUserWidget::StaticClass()) || (RequiredClass && !UserWidgetClass->IsChildOf(RequiredClass)))
	{
		UE_LOG(LogUMG, Error, TEXT("CreateWidget: %s is not a %s class"), *UserWidgetClass->GetName(), RequiredClass ? *RequiredClass->GetName() : TEXT("UserWidget"));
		return nullptr;
	}
	if (UserWidgetClass->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogUMG, Error, TEXT("CreateWidget: %s is abstract"), *UserWidgetClass->GetName());
		return nullptr;
	}

	if (UWidgetTree* Tree = Cast<UWidgetTree>(OwningObject))
	{
		OwningObject = Tree->GetOuter();
	}
	UObject* Outer = OwningObject;
	APlayerController* Player = nullptr;
	if (UWidget* OwnerWidget = Cast<UWidget>(OwningObject))
	{
		// The nearest user widget up the outer chain that has an owning player supplies it;
		// without one the player stays null and creation still goes on.
		for (UObject* Object = OwnerWidget; Object && !Player; Object = Object->GetOuter())
		{
			if (UUserWidget* OwnerUserWidget = Cast<UUserWidget>(Object))
			{
				Player = OwnerUserWidget->GetOwningPlayer();
			}
		}
	}
	else if (UWorld* World = Cast<UWorld>(OwningObject))
	{
		// Under the game instance the widget is not outered to the world it was created for.
		// Without a game instance the world itself is the outer.
		if (UGameInstance* GameInstance = World->GetGameInstance())
		{
			Outer = GameInstance;
		}
		Player = World->GetFirstPlayerController();
	}
	else if (UGameInstance* GameInstance = Cast<UGameInstance>(OwningObject))
	{
		Player = GameInstance->GetFirstLocalPlayerController();
	}
	else if (APlayerController* Controller = Cast<APlayerController>(OwningObject))
	{
		Player = Controller;
	}
	else
	{
		UE_LOG(LogUMG, Error, TEXT("CreateWidget: %s cannot own a widget"), *OwningObject->GetName());
		return nullptr;
	}

	UUserWidget* Widget = NewObject<UUserWidget>(Outer, UserWidgetClass, WidgetName, RF_Transactional);
	UBlueprintGeneratedClass::InitializeInstance(Widget);
	// Set before Initialize(), so NativeOnInitialized can already use the owning player.
	Widget->SetOwningPlayer(Player);
	if (!Widget->Initialize())
	{
		// A widget whose layout failed to build is discarded, so callers get either a complete
		// widget or null.
		Widget->MarkAsGarbage();
		return nullptr;
	}
	return Widget;
}

IMPLEMENT_VESK_CLASS(UWidgetTree, "/Script/UMG")
{
	VESK_PROPERTY(RootWidget);
}

IMPLEMENT_VESK_CLASS(UWidgetAnimation, "/Script/UMG")
{
	VESK_PROPERTY(StartTime);
	VESK_PROPERTY(EndTime);
}

IMPLEMENT_VESK_CLASS(UUMGSequencePlayer, "/Script/UMG")
{
	VESK_PROPERTY(Animation);
}

IMPLEMENT_VESK_CLASS(UUserWidget, "/Script/UMG")
{
	VESK_PROPERTY(WidgetTree);
	VESK_PROPERTY(ActiveSequencePlayers);
}
