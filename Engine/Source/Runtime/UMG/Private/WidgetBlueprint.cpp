/*
 * Loads widget Blueprint assets from JSON into classes and builds the stored layouts into live
 * user widgets. Loading resolves the parent class, validates the layout against it, and only then
 * creates the class and attaches tree and animations. Later VeskBuildLayout walks the nearest tree
 * in the class chain, creates the widgets, binds them to properties by name and initializes nested
 * user widgets. Building does not repeat the checks, so it depends on validation having passed.
 * Both phases select bindable properties with the same helper, so what was checked is what gets
 * bound.
 */
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Blueprint/UserWidget.h"
#include "Components/PanelWidget.h"
#include "Components/ContentWidget.h"
#include "Content/VeskContent.h"
#include "UMGPrivate.h"

namespace
{
	// A function-local static is constructed on first use, so bindings can be registered from
	// static initializers in any order.
	TMap<const UClass*, TSet<FName>>& RequiredBindings()
	{
		static TMap<const UClass*, TSet<FName>> Map;
		return Map;
	}

	// A "/Game/" path goes through the content loader, so resolving a nested widget may load
	// another asset. Other names are looked up as a path first, then as a plain class name; null
	// means neither matched.
	UClass* ResolveWidgetClass(const FString& Path)
	{
		if (Path.StartsWith(TEXT("/Game/")))
		{
			return Cast<UClass>(FVeskContent::LoadAsset(Path, UClass::StaticClass()));
		}
		// "/Script/UMG.Button", or the bare class name ("Button", "UButton").
		UClass* Class = UClass::FindClassByPath(Path);
		return Class ? Class : UClass::FindClassByName(Path);
	}

	// The registered widget-typed properties a layout binds: those declared by
	// user widget classes below UUserWidget itself.
	TArray<const FVeskField*> BindableFields(const UClass* Class)
	{
		TArray<const FVeskField*> Result;
		for (const FVeskField* Field : Class->GetFields())
		{
			const UClass* Owner = Cast<UClass>(const_cast<UStruct*>(Field->Owner));
			// Fields declared by UUserWidget itself or its bases are left out, so a layout widget
			// that happens to share such a name is never written into them.
			if (!Owner || Owner == UUserWidget::StaticClass() || !Owner->IsChildOf(UUserWidget::StaticClass()))
			{
				continue;
			}
			if (Field->Type->Kind == EVeskFieldKind::Object && Field->Type->GetPropertyClass() && Field->Type->GetPropertyClass()->IsChildOf(UWidget::StaticClass()))
			{
				Result.Add(Field);
			}
		}
		return Result;
	}

	// A requirement is stored under the class that registered it, so both the declaring class and
	// the class being checked are consulted. That lets a subclass require a property it merely
	// inherits.
	bool IsRequired(const UClass* Class, const FVeskField& Field)
	{
		return VeskIsWidgetBindingRequired(Cast<UClass>(const_cast<UStruct*>(Field.Owner)), Field.Name) || VeskIsWidgetBindingRequired(Class, Field.Name);
	}

	// Checks one node and its children; collects the widget class of every name.
	bool ValidateNode(const FString& Asset, const FJsonObject& Node, TMap<FName, UClass*>& Names)
	{
		FString Name, ClassPath;
		if (!Node.TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty() || !Node.TryGetStringField(TEXT("Class"), ClassPath))
		{
			UE_LOG(LogUMG, Error, TEXT("%s: every layout widget needs \"Name\" and \"Class\""), *Asset);
			return false;
		}
		UClass* Class = ResolveWidgetClass(ClassPath);
		if (!Class || !Class->IsChildOf(UWidget::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
		{
			UE_LOG(LogUMG, Error, TEXT("%s: widget %s has no widget class %s"), *Asset, *Name, *ClassPath);
			return false;
		}
		// Names is shared by the whole recursion, so a name must be unique across the tree, not
		// just among siblings. Binding by name and object creation under one outer both rely on
		// this.
		if (Names.Contains(FName(*Name)))
		{
			UE_LOG(LogUMG, Error, TEXT("%s: the name %s is used twice"), *Asset, *Name);
			return false;
		}
		Names.Add(FName(*Name), Class);
		const TArray<TSharedPtr<FJsonValue>>* Children = nullptr;
		// An empty Children array is accepted on any widget; only actual children need a panel.
		if (Node.TryGetArrayField(TEXT("Children"), Children) && Children->Num() > 0)
		{
			if (!Class->IsChildOf(UPanelWidget::StaticClass()))
			{
				UE_LOG(LogUMG, Error, TEXT("%s: %s (%s) is no panel and cannot have children"), *Asset, *Name, *Class->GetName());
				return false;
			}
			if (Class->IsChildOf(UContentWidget::StaticClass()) && Children->Num() > 1)
			{
				UE_LOG(LogUMG, Error, TEXT("%s: %s (%s) holds one child only"), *Asset, *Name, *Class->GetName());
				return false;
			}
			for (const TSharedPtr<FJsonValue>& Child : *Children)
			{
				const TSharedPtr<FJsonObject>* ChildNode = nullptr;
				if (!Child->TryGetObject(ChildNode) || !ValidateNode(Asset, **ChildNode, Names))
				{
					return false;
				}
			}
		}
		return true;
	}

	// A missing tree is not an error in itself: Names stays empty, and validation then fails only
	// if some property is required.
	bool ValidateLayout(const FString& Asset, const UClass* NativeParent, const TSharedPtr<FJsonObject>& Tree)
	{
		TMap<FName, UClass*> Names;
		if (Tree.IsValid() && !ValidateNode(Asset, *Tree, Names))
		{
			return false;
		}
		for (const FVeskField* Field : BindableFields(NativeParent))
		{
			UClass* const* Found = Names.Find(Field->Name);
			if (!Found)
			{
				if (IsRequired(NativeParent, *Field))
				{
					UE_LOG(LogUMG, Error, TEXT("%s: the layout lacks the widget %s that %s requires"), *Asset, *Field->GetName(), *NativeParent->GetName());
					return false;
				}
				continue;
			}
			// The layout may supply a subclass of the property's class but not a base class.
			// VeskBuildLayout writes the pointer without checking the type again, so a mismatch
			// has to be stopped here.
			if (!(*Found)->IsChildOf(Field->Type->GetPropertyClass()))
			{
				UE_LOG(LogUMG, Error, TEXT("%s: widget %s is a %s, but %s::%s takes a %s"), *Asset, *Field->GetName(), *(*Found)->GetName(), *NativeParent->GetName(),
					*Field->GetName(), *Field->Type->GetPropertyClass()->GetName());
				return false;
			}
		}
		return true;
	}

	// Each key is tried as a registered field first, then with the slot's or widget's own reader.
	// A value that does not fit a registered field is not passed on to those readers. Failures are
	// logged and the remaining keys still apply.
	void ApplyProperties(UObject* Target, const TSharedPtr<FJsonObject>* Properties)
	{
		UWidget* Widget = Cast<UWidget>(Target);
		if (Properties)
		{
			UClass* Class = Target->GetClass();
			for (const auto& Pair : (*Properties)->Values)
			{
				if (const FVeskField* Field = Class->FindFieldByName(FName(*Pair.Key)))
				{
					if (!FVeskPropertyJson::ReadValue(*Field->Type, Class->ContainerPtrToValuePtr(*Field, Target), Pair.Value))
					{
						UE_LOG(LogUMG, Warning, TEXT("%s: the value of %s does not fit"), *Target->GetPathName(), *Pair.Key);
					}
				}
				else if (UPanelSlot* PanelSlot = Cast<UPanelSlot>(Target); PanelSlot && PanelSlot->VeskReadContentProperty(Pair.Key, Pair.Value))
				{
				}
				else if (!Widget || !Widget->VeskReadContentProperty(Pair.Key, Pair.Value))
				{
					UE_LOG(LogUMG, Warning, TEXT("%s: unknown or unreadable property %s"), *Target->GetPathName(), *Pair.Key);
				}
			}
		}
		// Runs even when the node has no properties; slots are not widgets and skip it.
		if (Widget)
		{
			Widget->VeskPostContentProperties();
		}
	}

	// Builds depth first. Every widget gets Owner as its outer, however deep it sits, while the
	// panel hierarchy comes from AddChild alone.
	UWidget* BuildNode(UUserWidget* Owner, const FJsonObject& Node, TArray<UUserWidget*>& Nested)
	{
		UClass* Class = ResolveWidgetClass(Node.GetStringField(TEXT("Class")));
		UWidget* Widget = NewObject<UWidget>(Owner, Class, FName(*Node.GetStringField(TEXT("Name"))), RF_Transactional);
		if (UUserWidget* UserWidget = Cast<UUserWidget>(Widget))
		{
			// Done before ApplyProperties, so the layout's values are written last.
			UBlueprintGeneratedClass::InitializeInstance(UserWidget);
			UserWidget->SetOwningPlayer(Owner->GetOwningPlayer());
			// Only collected here; VeskBuildLayout initializes them once the outer widget's
			// bindings are set.
			Nested.Add(UserWidget);
		}
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		ApplyProperties(Widget, Node.TryGetObjectField(TEXT("Properties"), Properties) ? Properties : nullptr);
		const TArray<TSharedPtr<FJsonValue>>* Children = nullptr;
		if (UPanelWidget* Panel = Cast<UPanelWidget>(Widget); Panel && Node.TryGetArrayField(TEXT("Children"), Children))
		{
			for (const TSharedPtr<FJsonValue>& ChildValue : *Children)
			{
				const TSharedPtr<FJsonObject>& ChildNode = ChildValue->AsObject();
				UWidget* Child = BuildNode(Owner, *ChildNode, Nested);
				UPanelSlot* ChildSlot = Panel->AddChild(Child);
				const TSharedPtr<FJsonObject>* SlotProperties = nullptr;
				// The slot's values are stored in the child's node, but the slot exists only after
				// AddChild returns it.
				if (ChildSlot && ChildNode->TryGetObjectField(TEXT("Slot"), SlotProperties))
				{
					ApplyProperties(ChildSlot, SlotProperties);
				}
			}
		}
		return Widget;
	}
}

void VeskRequireWidgetBinding(UClass* Class, const TCHAR* PropertyName)
{
	RequiredBindings().FindOrAdd(Class).Add(FName(PropertyName));
}

bool VeskIsWidgetBindingRequired(const UClass* Class, FName PropertyName)
{
	const TSet<FName>* Names = RequiredBindings().Find(Class);
	return Names && Names->Contains(PropertyName);
}

// The nearest tree wins whole; trees of parent and child are not merged. The walk ends at the
// first class that is not a widget Blueprint class.
TSharedPtr<FJsonObject> UWidgetBlueprintGeneratedClass::GetWidgetTreeJson() const
{
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		const UWidgetBlueprintGeneratedClass* WidgetClass = Cast<UWidgetBlueprintGeneratedClass>(const_cast<UClass*>(Class));
		if (!WidgetClass)
		{
			break;
		}
		if (WidgetClass->WidgetTree.IsValid())
		{
			return WidgetClass->WidgetTree;
		}
	}
	return nullptr;
}

// Without any layout this succeeds and leaves the root untouched. Widget->WidgetTree must already
// exist.
bool UWidgetBlueprintGeneratedClass::VeskBuildLayout(UUserWidget* Widget) const
{
	const TSharedPtr<FJsonObject> Tree = GetWidgetTreeJson();
	if (!Tree.IsValid())
	{
		return true;
	}
	TArray<UUserWidget*> Nested;
	UWidget* Root = BuildNode(Widget, *Tree, Nested);
	// Attached before the binding loop, because GetWidgetFromName looks in this widget's own
	// layout.
	Widget->WidgetTree->RootWidget = Root;
	Root->VeskRootOwner = Widget;
	for (const FVeskField* Field : BindableFields(this))
	{
		// An optional property with no matching widget keeps its current value.
		if (UWidget* Found = Widget->GetWidgetFromName(Field->Name))
		{
			Field->Type->SetObject(ContainerPtrToValuePtr(*Field, Widget), Found);
		}
	}
	// Nested user widgets initialize before their parent's NativeOnInitialized.
	for (UUserWidget* Child : Nested)
	{
		if (!Child->Initialize())
		{
			return false;
		}
	}
	return true;
}

struct FVeskWidgetBlueprintLoader
{
	static UObject* Load(const FVeskAssetLoadContext& Context)
	{
		FString ParentPath;
		Context.Json->TryGetStringField(TEXT("ParentClass"), ParentPath);
		UClass* Parent = Cast<UClass>(FVeskContent::LoadAsset(ParentPath, UClass::StaticClass()));
		if (!Parent || !Parent->IsChildOf(UUserWidget::StaticClass()))
		{
			UE_LOG(LogUMG, Error, TEXT("%s: the parent class %s is no user widget class"), *Context.PackagePath, *ParentPath);
			return nullptr;
		}
		// Stays null when the asset has no tree of its own, and the steps below use it as that
		// flag. An inherited tree is still validated, since Parent may require widgets that the
		// tree's own class did not.
		const TSharedPtr<FJsonObject>* OwnTree = nullptr;
		TSharedPtr<FJsonObject> Tree;
		if (Context.Json->TryGetObjectField(TEXT("WidgetTree"), OwnTree))
		{
			Tree = *OwnTree;
		}
		else if (const UWidgetBlueprintGeneratedClass* ParentWidgetClass = Cast<UWidgetBlueprintGeneratedClass>(Parent))
		{
			Tree = ParentWidgetClass->GetWidgetTreeJson();
		}
		// Checked before the class exists, so a broken asset leaves no class behind.
		if (!ValidateLayout(Context.PackagePath, Parent, Tree))
		{
			return nullptr;
		}
		UWidgetBlueprintGeneratedClass* Class = Cast<UWidgetBlueprintGeneratedClass>(UBlueprintGeneratedClass::MakeFromAsset(Context, UWidgetBlueprintGeneratedClass::StaticClass()));
		if (!Class)
		{
			return nullptr;
		}
		// An inherited tree is not copied; GetWidgetTreeJson finds it through the superclass
		// chain.
		if (OwnTree)
		{
			Class->WidgetTree = *OwnTree;
		}
		const TArray<TSharedPtr<FJsonValue>>* Animations = nullptr;
		if (Context.Json->TryGetArrayField(TEXT("Animations"), Animations))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Animations)
			{
				const TSharedPtr<FJsonObject>* Entry = nullptr;
				FString Name;
				if (!Value->TryGetObject(Entry) || !(*Entry)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
				{
					UE_LOG(LogUMG, Warning, TEXT("%s: an animation without \"Name\" is skipped"), *Context.PackagePath);
					continue;
				}
				// The class is the outer, and "Fade" in the asset becomes the object "Fade_INST".
				UWidgetAnimation* Animation = NewObject<UWidgetAnimation>(Class, UWidgetAnimation::StaticClass(), FName(*(Name + TEXT("_INST"))), RF_Public);
				double Length = 0;
				(*Entry)->TryGetNumberField(TEXT("Length"), Length);
				// A missing length gives 0, and a negative one such as -2 is raised to 0.
				Animation->EndTime = float(FMath::Max(Length, 0.0));
				Class->Animations.Add(Animation);
			}
		}
		else if (!OwnTree)
		{
			if (const UWidgetBlueprintGeneratedClass* ParentWidgetClass = Cast<UWidgetBlueprintGeneratedClass>(Parent))
			{
				// Reached only when the asset has neither an animation list nor its own tree. The
				// array is copied but the animation objects are shared with the parent class.
				Class->Animations = ParentWidgetClass->Animations;
			}
		}
		return Class;
	}

	FVeskWidgetBlueprintLoader()
	{
		FVeskContent::RegisterAssetLoader(TEXT("WidgetBlueprint"), &FVeskWidgetBlueprintLoader::Load);
	}
};

// Constructing this object registers the loader during static initialization.
static const FVeskWidgetBlueprintLoader GVeskWidgetBlueprintLoader;

IMPLEMENT_VESK_CLASS(UWidgetBlueprintGeneratedClass, "/Script/UMG")
{
	VESK_PROPERTY(Animations);
}
