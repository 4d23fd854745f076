// Bindings of input names to handlers. Names are the action and axis
// mappings of the project's input settings (GameFramework/PlayerInput.h);
// the player controller that owns the input stack calls the bindings.
#pragma once

#include "Components/ActorComponent.h"

DECLARE_DELEGATE(FInputActionHandlerSignature);
DECLARE_DELEGATE_OneParam(FInputActionHandlerWithKeySignature, FKey);
DECLARE_DELEGATE_OneParam(FInputAxisHandlerSignature, float);

struct FInputActionBinding
{
	FInputActionBinding() = default;
	FInputActionBinding(FName InActionName, EInputEvent InKeyEvent) : ActionName(InActionName), KeyEvent(InKeyEvent) {}

	FName ActionName;
	EInputEvent KeyEvent = IE_Pressed;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	FInputActionHandlerSignature ActionDelegate;
	FInputActionHandlerWithKeySignature ActionDelegateWithKey;
};

struct FInputAxisBinding
{
	FInputAxisBinding() = default;
	explicit FInputAxisBinding(FName InAxisName) : AxisName(InAxisName) {}

	FName AxisName;
	bool bConsumeInput = true;
	bool bExecuteWhenPaused = false;
	FInputAxisHandlerSignature AxisDelegate;
	// The value the last input pass gave this axis.
	float AxisValue = 0.f;
};

UCLASS()
class UInputComponent : public UActorComponent
{
	GENERATED_BODY()
	VESK_CLASS(UInputComponent, UActorComponent)

public:
	template <typename UserClass, typename MethodType>
		requires std::is_member_function_pointer_v<MethodType>
	FInputActionBinding& BindAction(FName ActionName, EInputEvent KeyEvent, UserClass* Object, MethodType Func)
	{
		FInputActionBinding Binding(ActionName, KeyEvent);
		if constexpr (std::is_invocable_v<MethodType, UserClass*, FKey>)
		{
			Binding.ActionDelegateWithKey = FInputActionHandlerWithKeySignature::CreateUObject(Object, Func);
		}
		else
		{
			Binding.ActionDelegate = FInputActionHandlerSignature::CreateUObject(Object, Func);
		}
		return AddActionBinding(MoveTemp(Binding));
	}
	FInputActionBinding& BindAction(FName ActionName, EInputEvent KeyEvent, const FInputActionHandlerSignature& Delegate)
	{
		FInputActionBinding Binding(ActionName, KeyEvent);
		Binding.ActionDelegate = Delegate;
		return AddActionBinding(MoveTemp(Binding));
	}
	FInputActionBinding& AddActionBinding(FInputActionBinding Binding);

	template <typename UserClass, typename MethodType>
		requires std::is_member_function_pointer_v<MethodType>
	FInputAxisBinding& BindAxis(FName AxisName, UserClass* Object, MethodType Func)
	{
		FInputAxisBinding Binding(AxisName);
		Binding.AxisDelegate = FInputAxisHandlerSignature::CreateUObject(Object, Func);
		return AddAxisBinding(MoveTemp(Binding));
	}
	FInputAxisBinding& BindAxis(FName AxisName, const FInputAxisHandlerSignature& Delegate)
	{
		FInputAxisBinding Binding(AxisName);
		Binding.AxisDelegate = Delegate;
		return AddAxisBinding(MoveTemp(Binding));
	}
	// An axis without a handler: its value is read with GetAxisValue.
	FInputAxisBinding& BindAxis(FName AxisName) { return AddAxisBinding(FInputAxisBinding(AxisName)); }
	FInputAxisBinding& AddAxisBinding(FInputAxisBinding Binding);

	float GetAxisValue(FName AxisName) const;

	// Bindings are kept by pointer so references handed out stay valid.
	TArray<TSharedPtr<FInputActionBinding>> ActionBindings;
	TArray<TSharedPtr<FInputAxisBinding>> AxisBindings;
	int32 Priority = 0;
	bool bBlockInput = false;
};
