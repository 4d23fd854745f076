// A widget with its own layout and behaviour: the base of every screen,
// panel and message of the client.
//
// Life of a user widget:
//   CreateWidget   made (class defaults applied), Initialize: the layout of
//                  its widget Blueprint class is built, each layout widget is
//                  bound by name into the class's registered widget-typed
//                  property of that name, nested user widgets initialize, then
//                  NativeOnInitialized (once).
//   on screen      AddToViewport, or added to a panel that is on screen:
//                  NativePreConstruct and NativeConstruct run, children's
//                  before their parent's.
//   each frame     NativeTick(Geometry, DeltaTime) while painted (on screen,
//                  not hidden or collapsed); UUserWidget::NativeTick advances
//                  the widget's animations, so an override that skips Super
//                  stops them.
//   off screen     RemoveFromParent (or the level it belongs to ends):
//                  NativeDestruct, the parent's before its layout's.
// Construct and Destruct run again each time the widget comes back on screen.
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "Blueprint/WidgetTree.h"
#include "Animation/WidgetAnimation.h"
#include "Animation/UMGSequencePlayer.h"
#include "Templates/SubclassOf.h"
#include "UObject/WeakObjectPtr.h"
#include "GameFramework/PlayerController.h"
#include "Input/Events.h"
#include "Input/Reply.h"

class UGameInstance;
class UWidgetBlueprintGeneratedClass;

UCLASS(Abstract)
class UUserWidget : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUserWidget, UWidget)

public:
	// Builds and binds the layout once; false when the class's layout is invalid.
	virtual bool Initialize();
	bool IsInitialized() const { return bInitialized; }

	// Puts the widget on screen above widgets of lower ZOrder (later ones on
	// top at equal ZOrder). Refused (logged) when already in the viewport or
	// inside a panel.
	void AddToViewport(int32 ZOrder = 0);
	bool IsInViewport() const;
	virtual void RemoveFromParent() override;

	APlayerController* GetOwningPlayer() const { return OwningPlayer.Get(); }
	void SetOwningPlayer(APlayerController* LocalPlayerController) { OwningPlayer = LocalPlayerController; }
	virtual UWorld* GetWorld() const override;

	UWidget* GetRootWidget() const { return WidgetTree ? WidgetTree->RootWidget : nullptr; }
	// A widget of this widget's own layout by its name (not inside nested user widgets).
	UWidget* GetWidgetFromName(const FName& Name) const;

	// ---- Animations. Playing one that plays restarts it.
	UUMGSequencePlayer* PlayAnimation(UWidgetAnimation* InAnimation, float StartAtTime = 0.0f, int32 NumLoopsToPlay = 1,
		EUMGSequencePlayMode::Type PlayMode = EUMGSequencePlayMode::Forward, float PlaybackSpeed = 1.0f, bool bRestoreState = false);
	// Stops it; it counts as finished (OnAnimationFinished and the bound events run).
	void StopAnimation(const UWidgetAnimation* InAnimation);
	bool IsAnimationPlaying(const UWidgetAnimation* InAnimation) const;
	bool IsAnyAnimationPlaying() const;
	float GetAnimationCurrentTime(const UWidgetAnimation* InAnimation) const;
	void BindToAnimationFinished(UWidgetAnimation* Animation, FWidgetAnimationDynamicEvent Delegate);
	void OnAnimationStarted(const UWidgetAnimation* Animation) { OnAnimationStarted_Implementation(Animation); }
	void OnAnimationFinished(const UWidgetAnimation* Animation) { OnAnimationFinished_Implementation(Animation); }

	// Stand-in internals.
	virtual void VeskGetChildWidgets(TArray<UWidget*>& OutChildren) const override;
	// The set size, else its layout's.
	virtual FVector2D VeskComputeDesiredSize() const override;
	// Called by the viewport once per frame for each painted user widget.
	void VeskTick(float DeltaTime);
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);
	// A widget destroyed while on screen (marked as garbage) leaves the viewport first.
	virtual void BeginDestroy() override;

protected:
	virtual void NativeOnInitialized() {}
	virtual void NativePreConstruct() {}
	virtual void NativeConstruct() {}
	virtual void NativeDestruct() {}
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime);
	// Mouse input, raised only by the automation API. Preview-down goes from
	// the outermost user widget in to the target, then down, up, move and
	// wheel go from the target out, each stopping at the first Handled reply.
	friend struct FVeskWidgetAutomation;
	virtual FReply NativeOnPreviewMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) { return FReply::Unhandled(); }
	virtual FReply NativeOnMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) { return FReply::Unhandled(); }
	virtual FReply NativeOnMouseButtonUp(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) { return FReply::Unhandled(); }
	virtual FReply NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) { return FReply::Unhandled(); }
	virtual FReply NativeOnMouseWheel(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) { return FReply::Unhandled(); }
	// The pointer entered (left) this widget: the automation API's Hover.
	virtual void NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) {}
	virtual void NativeOnMouseLeave(const FPointerEvent& InMouseEvent) {}
	virtual void OnAnimationStarted_Implementation(const UWidgetAnimation* Animation) {}
	virtual void OnAnimationFinished_Implementation(const UWidgetAnimation* Animation) {}

	virtual void VeskOnEnterScreen() override;
	virtual void VeskOnLeaveScreen() override;
	virtual void VeskArrangeChildren(const FVector2D& Size) override;
	virtual bool VeskUserHover(bool bHovered) override;

public:
	// Made with the widget; holds the layout's root.
	UPROPERTY() UWidgetTree* WidgetTree = nullptr;

	UUserWidget();

private:
	friend class UWidgetBlueprintGeneratedClass;
	void TickAnimations(float DeltaTime);
	void FinishAnimation(UUMGSequencePlayer* Player);

	UPROPERTY() TArray<UUMGSequencePlayer*> ActiveSequencePlayers;
	struct FAnimationFinishedBinding
	{
		UWidgetAnimation* Animation = nullptr;
		FWidgetAnimationDynamicEvent Delegate;
	};
	TArray<FAnimationFinishedBinding> AnimationFinishedBindings;
	TWeakObjectPtr<APlayerController> OwningPlayer;
	bool bInitialized = false;
	bool bVeskHovered = false;
};

// Makes a user widget of UserWidgetClass (a native class or a widget
// Blueprint class, "/Game/..._C") and initializes it. The owner decides outer
// and owning player: a widget or widget tree (its owning player), a world or game instance
// (the first player controller), a player controller (itself). Null for a
// null owner, a class that is not a user widget class or is abstract, or an
// invalid layout, or (RequiredClass) a class that is not a RequiredClass.
UUserWidget* VeskCreateWidget(UObject* OwningObject, UClass* UserWidgetClass, FName WidgetName = NAME_None, const UClass* RequiredClass = nullptr);

template <typename WidgetT = UUserWidget, typename OwnerT = UObject>
WidgetT* CreateWidget(OwnerT* OwningObject, TSubclassOf<UUserWidget> UserWidgetClass = WidgetT::StaticClass(), FName WidgetName = NAME_None)
{
	return static_cast<WidgetT*>(VeskCreateWidget(OwningObject, UserWidgetClass.Get(), WidgetName, WidgetT::StaticClass()));
}

// A widget-typed property that a layout must provide (the engine's BindWidget);
// other widget-typed properties are bound when the layout has the name and
// stay null otherwise. Use inside IMPLEMENT_VESK_CLASS in place of VESK_PROPERTY.
#define VESK_BIND_WIDGET(Member) \
	VESK_PROPERTY(Member);       \
	::VeskRequireWidgetBinding(VeskBuilder.GetClass(), TEXT(#Member))

void VeskRequireWidgetBinding(UClass* Class, const TCHAR* PropertyName);
bool VeskIsWidgetBindingRequired(const UClass* Class, FName PropertyName);
