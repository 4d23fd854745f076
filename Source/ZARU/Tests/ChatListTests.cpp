// The chat lists and bubbles inside a stand-in chat screen, driven by user
// input only; the save slots are the real game state's.
#include "ZARUTestSupport.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/ZARUChatScreen.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "Game/ZARUGameStateBase.h"
#include "SaveGame/ZARUSaveGame.h"
#include "Session/SessionManage.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Components/CircularThrobber.h"
#include "Components/ComboBoxString.h"
#include "Components/EditableText.h"
#include "Components/Image.h"
#include "Components/ScrollBox.h"
#include "Components/ScrollBoxSlot.h"
#include "Components/WrapBox.h"
#include "Components/WrapBoxSlot.h"
#include "Engine/Texture2D.h"
#include "Kismet/GameplayStatics.h"

#include <gtest/gtest.h>

// Records what the lists ask of the screen. Like the real screen it makes
// its session manager in its own construction, after its lists'.
UCLASS()
class UTestChatScreen : public UUI_Base, public IZARUChatScreen
{
	VESK_CLASS(UTestChatScreen, UUI_Base)
public:
	// One record per SendChat call, in call order. The question is kept as a plain string, so
	// tests can compare it without going through FText.
	struct FSent
	{
		int32 Chatter;
		FString Command;
		FString Question;
	};
	TArray<FSent> Sent;
	int32 Cancels = 0;
	int32 Starts = 0;
	int32 Ends = 0;
	// Returned as is by IsReadyToSend. A test sets it to false to play a screen that is still busy
	// with an earlier question.
	bool bReady = true;
	// Null until this screen's own NativeConstruct has run, so a list that asks for it during its
	// own construction gets nothing to bind to.
	TSharedPtr<FLocalSessionManage> SessionManage;

	// Nothing in this class assigns the two lists. Their names match the "Name" entries of the
	// layout that SetUp writes, so renaming one side means renaming the other. UPROPERTY also
	// makes the garbage collector see the references.
	UPROPERTY() UUI_ChatList* ChatList = nullptr;
	UPROPERTY() UUI_MiniChatList* MiniChatList = nullptr;

	virtual bool IsReadyToSend() const override { return bReady; }
	virtual bool SendChat(int32 ChatterNumber, const FString& CommandText, const FText& Question) override
	{
		// The question is recorded and reported as accepted, whatever bReady says. A question that
		// must not go out therefore has to be stopped by the list before this call.
		Sent.Add({ChatterNumber, CommandText, Question.ToString()});
		return true;
	}
	virtual void CancelTask() override { ++Cancels; }
	virtual void StartSpeechRecognition() override { ++Starts; }
	virtual void EndSpeechRecognition() override { ++Ends; }
	virtual TSharedPtr<FLocalSessionManage> GetChatSessionManage() const override { return SessionManage; }

protected:
	virtual void NativeConstruct() override
	{
		Super::NativeConstruct();
		// Each construction makes a fresh manager, so a screen that is put back on the viewport no
		// longer hands out the one its lists were bound to before.
		SessionManage = MakeShared<FLocalSessionManage>();
	}
};

IMPLEMENT_VESK_CLASS(UTestChatScreen, "/Script/ZARUTests")
{
	VESK_PROPERTY(ChatList);
	VESK_PROPERTY(MiniChatList);
}

namespace
{
	using FAuto = FVeskWidgetAutomation;

	class ZARUChatList : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Project.WriteFile(TEXT("Content/UI/Test/W_TestChatScreen.json"), R"({
				"Type": "WidgetBlueprint",
				"ParentClass": "/Script/ZARUTests.TestChatScreen",
				"WidgetTree": { "Class": "CanvasPanel", "Name": "Root", "Children": [
					{ "Class": "/Game/UI/Chat/UI_PCChatList_BP.UI_PCChatList_BP_C", "Name": "ChatList" },
					{ "Class": "/Game/UI/Chat/UI_MiniChatList_BP.UI_MiniChatList_BP_C", "Name": "MiniChatList" } ] }
			})");
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			// Has to come before any list is shown, because the lists look for their screen by
			// this class. The setting is static and therefore outlives the harness and this
			// fixture.
			UUI_ChatListCommon::SetChatScreenClass(UTestChatScreen::StaticClass());
			GameState = Harness->GetWorld()->GetGameState<AZARUGameStateBase>();
			ASSERT_NE(GameState, nullptr);
			// The history list loads the slots on the real screen.
			GameState->LoadSaveSlots();
			// A fatal failure in SetUp makes gtest skip the test body, so the tests can use the
			// harness, the game state and the current slot without checking them again. TearDown
			// still runs.
			ASSERT_NE(GameState->GetCurrentSaveData(), nullptr);
		}
		void TearDown() override
		{
			UUI_ChatListCommon::SetChatScreenClass(nullptr);
			Harness.Reset();
		}

		// The checks in here are non-fatal because ASSERT macros need a function that returns
		// void. Failure is reported as a null result instead, and each caller asserts on that
		// before using the screen.
		UTestChatScreen* ShowScreen()
		{
			UClass* Class = LoadClass<UTestChatScreen>(nullptr, TEXT("/Game/UI/Test/W_TestChatScreen.W_TestChatScreen_C"));
			EXPECT_NE(Class, nullptr);
			UTestChatScreen* Screen = Class ? CreateWidget<UTestChatScreen>(Harness->GetWorld(), Class) : nullptr;
			if (Screen)
			{
				Screen->AddToViewport(0);
			}
			return Screen;
		}

		// Shows one list on its own, with no chat screen around it. Layout is used for both the
		// asset and its class: "UI_PCChatList_BP" becomes
		// "/Game/UI/Chat/UI_PCChatList_BP.UI_PCChatList_BP_C". T has to be a base of that class,
		// or the load gives null.
		template <typename T>
		T* ShowList(const TCHAR* Layout)
		{
			UClass* Class = LoadClass<T>(nullptr, *FString::Printf(TEXT("/Game/UI/Chat/%s.%s_C"), Layout, Layout));
			EXPECT_NE(Class, nullptr);
			T* List = Class ? CreateWidget<T>(Harness->GetWorld(), Class) : nullptr;
			if (List)
			{
				List->AddToViewport(0);
			}
			return List;
		}

		// Looks the slot up again on every call, so a test sees lines added since the last one.
		// The result is dereferenced directly, which relies on SetUp having loaded a current slot.
		const TArray<FChatSaveData>& Lines() { return GameState->GetSaveData(GameState->CurrentSlotName)->ChatDatas; }

		static UUI_Chat* Bubble(UUI_ChatListCommon* List, int32 Index) { return Cast<UUI_Chat>(List->ListBox->GetChildAt(Index)); }
		// Padding and alignment belong to the scroll box slot and not to the bubble, so layout
		// checks go through here. The index is the same one that Bubble takes.
		static UScrollBoxSlot* BubbleSlot(UUI_ChatListCommon* List, int32 Index) { return Cast<UScrollBoxSlot>(List->ListBox->GetSlots()[Index]); }
		static bool IsRightBubble(UUI_ChatListCommon* List, int32 Index)
		{
			// The side is told by the exact name of the generated class. A bubble of any other
			// class, not just the left one, counts as not right.
			return Bubble(List, Index)->GetClass()->GetName() == TEXT("UI_ChatRight_BP_C");
		}

		FZARUTestProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		AZARUGameStateBase* GameState = nullptr;
	};
}

TEST_F(ZARUChatList, TheChatScreenIsFoundByItsScriptPath)
{
	// The lists find the screen class the way they find UI_ChatMain.
	EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Script/ZARUTests.TestChatScreen")), UTestChatScreen::StaticClass());
	// Removing the override that SetUp installed brings back the default lookup, which the next
	// line compares with. TearDown clears it a second time, which changes nothing.
	UUI_ChatListCommon::SetChatScreenClass(nullptr);
	EXPECT_EQ(UUI_ChatListCommon::GetChatScreenClass(), FindObject<UClass>(nullptr, TEXT("/Script/ZARU.UI_ChatMain")));
}

TEST_F(ZARUChatList, ConstructionFillsTheCommandsAndCollapsesTheExtraFunctions)
{
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UComboBoxString* Commands = Screen->ChatList->CommandType;
	ASSERT_EQ(Commands->GetOptionCount(), 3);
	EXPECT_EQ(Commands->GetOptionAtIndex(0), FString(TEXT("/Chat:")));
	EXPECT_EQ(Commands->GetOptionAtIndex(1), FString(TEXT("/Chat Context:")));
	EXPECT_EQ(Commands->GetOptionAtIndex(2), FString(TEXT("/Image:")));
	EXPECT_EQ(FAuto::GetText(Commands), FString(TEXT("/Chat:")));
	EXPECT_FALSE(FAuto::IsShown(Screen->ChatList->ChatFunctions));
	// The PC list's More button is content's; no code binds it.
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(Screen->ChatList, TEXT("MoreButton"))));
	EXPECT_FALSE(FAuto::IsShown(Screen->ChatList->ChatFunctions));
	// The handler is called directly because the click above does not reach it. It turns the
	// collapsed panel into a shown one.
	Screen->ChatList->OnChatFunctionsClicked();
	EXPECT_TRUE(FAuto::IsShown(Screen->ChatList->ChatFunctions));
}

TEST_F(ZARUChatList, SendingShowsTheQuestionOnTheRightStoresItAndHandsItToTheScreen)
{
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UUI_ChatList* List = Screen->ChatList;
	UWidget* Input = FAuto::FindIn(List, TEXT("TextInput"));
	UWidget* Send = FAuto::FindIn(List, TEXT("SendButton"));

	EXPECT_TRUE(FAuto::SelectOption(FAuto::FindIn(List, TEXT("CommandType")), TEXT("/Image:")));
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT("A red fox")));
	EXPECT_TRUE(FAuto::Click(Send));
	// Typing and clicking together must give exactly one send, although leaving the box can commit
	// the text as well.
	ASSERT_EQ(Screen->Sent.Num(), 1);
	// Chatter 1 is the side that asks. The same number is stored as the line's ID below, and lines
	// with it are rebuilt as right bubbles.
	EXPECT_EQ(Screen->Sent[0].Chatter, 1);
	EXPECT_EQ(Screen->Sent[0].Command, FString(TEXT("/Image:")));
	EXPECT_EQ(Screen->Sent[0].Question, FString(TEXT("A red fox")));
	EXPECT_TRUE(FAuto::GetText(Input).IsEmpty());

	ASSERT_EQ(List->ListBox->GetChildrenCount(), 1);
	EXPECT_TRUE(IsRightBubble(List, 0));
	EXPECT_EQ(Bubble(List, 0)->GetContentString(), FString(TEXT("A red fox")));
	// FMargin takes left, top, right, bottom. The 90 on the left keeps a question away from that
	// edge; answers mirror it with 10, 10, 90, 10.
	EXPECT_EQ(BubbleSlot(List, 0)->GetPadding(), FMargin(90.f, 10.f, 10.f, 10.f));
	EXPECT_EQ(BubbleSlot(List, 0)->GetHorizontalAlignment(), HAlign_Right);
	EXPECT_TRUE(List->ListBox->VeskIsScrolledToEnd());

	// Stored in the current slot and its file.
	ASSERT_EQ(Lines().Num(), 1);
	EXPECT_EQ(Lines()[0].ID, 1);
	EXPECT_EQ(Lines()[0].InContent, FString(TEXT("A red fox")));
	EXPECT_FALSE(Lines()[0].Time.IsEmpty());
	// Reading the slot back from disk shows that sending also wrote the file, and did not just
	// change the save data in memory.
	UGameSaveData* FromFile = Cast<UGameSaveData>(UGameplayStatics::LoadGameFromSlot(GameState->CurrentSlotName, 0));
	ASSERT_NE(FromFile, nullptr);
	ASSERT_EQ(FromFile->ChatDatas.Num(), 1);
	EXPECT_EQ(FromFile->ChatDatas[0].InContent, FString(TEXT("A red fox")));

	// Committing by Enter or by leaving the box sends too.
	for (ETextCommit::Type Method : {ETextCommit::OnEnter, ETextCommit::OnUserMovedFocus})
	{
		EXPECT_TRUE(FAuto::TypeText(Input, TEXT("Next")));
		EXPECT_TRUE(FAuto::CommitText(Input, Method));
	}
	// One question from the button plus one for each of the two commit methods makes three.
	// Bubbles and stored lines must keep step with that count.
	EXPECT_EQ(Screen->Sent.Num(), 3);
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 3);
	EXPECT_EQ(Lines().Num(), 3);
}

TEST_F(ZARUChatList, BlankEmptyAndNotReadyQuestionsAreNotSent)
{
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UUI_ChatList* List = Screen->ChatList;
	UWidget* Input = FAuto::FindIn(List, TEXT("TextInput"));
	UWidget* Send = FAuto::FindIn(List, TEXT("SendButton"));

	// One blank: not sent, and the box is emptied.
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT(" ")));
	EXPECT_TRUE(FAuto::Click(Send));
	EXPECT_TRUE(FAuto::GetText(Input).IsEmpty());
	// Two blanks are a question.
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT("  ")));
	EXPECT_TRUE(FAuto::Click(Send));
	EXPECT_EQ(Screen->Sent.Num(), 1);
	// The two-blank question emptied the box when it was sent, so this second click finds no text
	// and the count stays at 1.
	EXPECT_TRUE(FAuto::Click(Send));
	EXPECT_EQ(Screen->Sent.Num(), 1);

	// Screen busy: nothing happens and the typed text stays.
	Screen->bReady = false;
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT("Wait for me")));
	EXPECT_TRUE(FAuto::Click(Send));
	EXPECT_EQ(FAuto::GetText(Input), FString(TEXT("Wait for me")));
	EXPECT_EQ(Screen->Sent.Num(), 1);
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 1);
	// The one line is still the two-blank question from above; the refused text has left no trace
	// in the slot.
	EXPECT_EQ(Lines().Num(), 1);
	// Stop still works.
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("GenerateButton"))));
	EXPECT_EQ(Screen->Cancels, 1);

	// Without a question bubble class the question is neither shown nor
	// stored, but it is still sent.
	Screen->bReady = true;
	// The box still holds "Wait for me". The click takes the sent count from 1 to 2, while the
	// bubbles and the stored lines both stay at 1.
	List->ChatRightClass = nullptr;
	EXPECT_TRUE(FAuto::Click(Send));
	EXPECT_EQ(Screen->Sent.Num(), 2);
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 1);
	EXPECT_EQ(Lines().Num(), 1);
}

TEST_F(ZARUChatList, WithoutAChatScreenTheHandlersDoNothing)
{
	// No UTestChatScreen is created in this test, so the list has no screen to find although the
	// class is registered.
	UUI_PCChatList* List = ShowList<UUI_PCChatList>(TEXT("UI_PCChatList_BP"));
	ASSERT_NE(List, nullptr);
	UWidget* Input = FAuto::FindIn(List, TEXT("TextInput"));
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT("Anyone?")));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("SendButton"))));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("GenerateButton"))));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("VoiceButton"))));
	// The text is still there, so the send handler gave up before emptying the box. With a screen
	// present, even a refused single blank empties it.
	EXPECT_EQ(FAuto::GetText(Input), FString(TEXT("Anyone?")));
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 0);
	EXPECT_TRUE(Lines().IsEmpty());
}

// The screen makes its session manager after its lists have constructed;
// pressing the voice button binds recognition to that list then.
TEST_F(ZARUChatList, VoiceButtonDrivesRecognitionAndReleaseSendsWhatTheBoxHolds)
{
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	ASSERT_TRUE(Screen->SessionManage.IsValid());
	// The lists are already constructed at this point, which shows that construction itself binds
	// nothing.
	EXPECT_FALSE(Screen->SessionManage->OnSpeechRecognition.IsBound());
	UWidget* Voice = FAuto::FindIn(Screen->ChatList, TEXT("VoiceButton"));
	UWidget* Input = FAuto::FindIn(Screen->ChatList, TEXT("TextInput"));
	UWidget* MiniVoice = FAuto::FindIn(Screen->MiniChatList, TEXT("VoiceButton"));
	UWidget* MiniInput = FAuto::FindIn(Screen->MiniChatList, TEXT("TextInput"));

	// Nothing recognised, nothing typed: press and release send nothing.
	EXPECT_TRUE(FAuto::Press(Voice));
	// The binding is made by the press. A list bound any earlier would have had no manager to bind
	// to.
	EXPECT_TRUE(Screen->SessionManage->OnSpeechRecognition.IsBound());
	EXPECT_TRUE(FAuto::Release(Voice));
	EXPECT_EQ(Screen->Starts, 1);
	EXPECT_EQ(Screen->Ends, 1);
	EXPECT_TRUE(Screen->Sent.IsEmpty());

	// Recognised text replaces the box and the release sends it.
	EXPECT_TRUE(FAuto::TypeText(Input, TEXT("typed")));
	EXPECT_TRUE(FAuto::Press(Voice));
	// Stands in for a recognition result by firing the delegate directly. ExecuteIfBound does
	// nothing without a binding, so the text check that follows also tests the binding.
	Screen->SessionManage->OnSpeechRecognition.ExecuteIfBound(TEXT("What time is it"));
	EXPECT_EQ(FAuto::GetText(Input), FString(TEXT("What time is it")));
	EXPECT_TRUE(FAuto::GetText(MiniInput).IsEmpty());
	EXPECT_TRUE(FAuto::Release(Voice));
	ASSERT_EQ(Screen->Sent.Num(), 1);
	EXPECT_EQ(Screen->Sent[0].Question, FString(TEXT("What time is it")));
	EXPECT_EQ(Screen->Sent[0].Command, FString(TEXT("/Chat:")));

	// The minimised list's voice button takes the results over.
	EXPECT_TRUE(FAuto::Press(MiniVoice));
	Screen->SessionManage->OnSpeechRecognition.ExecuteIfBound(TEXT("Tell me more"));
	EXPECT_EQ(FAuto::GetText(MiniInput), FString(TEXT("Tell me more")));
	// The main box was emptied when its own question was sent. It stays empty because the new
	// result reached just the minimised list.
	EXPECT_TRUE(FAuto::GetText(Input).IsEmpty());
	EXPECT_TRUE(FAuto::Release(MiniVoice));
	EXPECT_EQ(Screen->Sent.Num(), 2);
	// A question typed into the minimised list shows in it.
	EXPECT_EQ(Screen->MiniChatList->ListBox->GetChildrenCount(), 1);
	// Each list shows the one question asked through it. They share the slot's lines when they are
	// built, but a live question is not copied across.
	EXPECT_EQ(Screen->ChatList->ListBox->GetChildrenCount(), 1);

	// A list that leaves the screen is not called any more.
	const TSharedPtr<FLocalSessionManage> Manage = Screen->SessionManage;
	Screen->RemoveFromParent();
	CollectGarbage();
	// ExecuteIfBound returns false when nothing is bound, so this shows that the list's binding is
	// gone.
	EXPECT_FALSE(Manage->OnSpeechRecognition.ExecuteIfBound(TEXT("late")));
}

TEST_F(ZARUChatList, SlotRebuildsAsQuestionRightTextLeftAndPicturesLeftWithoutThrobbers)
{
	// The two sizes differ in width and in height, so swapped pictures or exchanged dimensions
	// would fail the checks below.
	UTexture2D* First = UTexture2D::CreateTransient(4, 3);
	UTexture2D* Second = UTexture2D::CreateTransient(2, 5);
	ASSERT_TRUE(First && Second);
	ASSERT_TRUE(GameState->AddChatData(1, TEXT("Draw two cats")));
	ASSERT_TRUE(GameState->AddChatData(2, TEXT("Here they are")));
	GameState->SaveChatImages(2, {First, Second});
	// Two text lines plus one line that holds both pictures make three; a picture does not get a
	// line of its own.
	ASSERT_EQ(Lines().Num(), 3);

	// The slot is filled before this call because the lists build their bubbles from it during
	// construction.
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UUI_ChatList* List = Screen->ChatList;
	ASSERT_EQ(List->ListBox->GetChildrenCount(), 3);
	EXPECT_TRUE(IsRightBubble(List, 0));
	EXPECT_EQ(Bubble(List, 0)->GetContentString(), FString(TEXT("Draw two cats")));
	EXPECT_FALSE(IsRightBubble(List, 1));
	EXPECT_EQ(Bubble(List, 1)->GetContentString(), FString(TEXT("Here they are")));
	EXPECT_EQ(BubbleSlot(List, 1)->GetPadding(), FMargin(10.f, 10.f, 90.f, 10.f));
	EXPECT_EQ(BubbleSlot(List, 1)->GetHorizontalAlignment(), HAlign_Left);
	EXPECT_FALSE(IsRightBubble(List, 2));
	EXPECT_EQ(BubbleSlot(List, 2)->GetHorizontalAlignment(), HAlign_Left);
	UWrapBox* Pictures = Bubble(List, 2)->ImageList;
	ASSERT_EQ(Pictures->GetChildrenCount(), 2);
	const UTexture2D* Expected[] = {First, Second};
	for (int32 i = 0; i < 2; ++i)
	{
		const UImage* Picture = Cast<UImage>(Pictures->GetChildAt(i));
		ASSERT_NE(Picture, nullptr);
		// Compares object identity: the brush must hold the very texture that was handed to
		// SaveChatImages, in the same order.
		EXPECT_EQ(Picture->GetBrush().GetResourceObject(), Expected[i]);
		EXPECT_EQ(Picture->GetBrush().ImageSize, FVector2D(Expected[i]->GetSizeX(), Expected[i]->GetSizeY()));
		EXPECT_EQ(Cast<UWrapBoxSlot>(Pictures->GetSlots()[i])->GetPadding(), FMargin(2.f));
	}
	for (int32 i = 0; i < 3; ++i)
	{
		EXPECT_EQ(Bubble(List, i)->ProgressWaiting->GetVisibility(), ESlateVisibility::Collapsed) << i;
	}
	// The minimised list shows the same conversation.
	EXPECT_EQ(Screen->MiniChatList->ListBox->GetChildrenCount(), 3);

	// The waiting answer bubble fills the width, is empty and keeps its throbber.
	UUI_Chat* Waiting = List->AddAnswerBubble(2);
	ASSERT_NE(Waiting, nullptr);
	// A waiting bubble fills the width, whereas an answer rebuilt from the slot is aligned left.
	// The padding is the same for both.
	EXPECT_EQ(BubbleSlot(List, 3)->GetHorizontalAlignment(), HAlign_Fill);
	EXPECT_EQ(BubbleSlot(List, 3)->GetPadding(), FMargin(10.f, 10.f, 90.f, 10.f));
	EXPECT_TRUE(Waiting->GetContentString().IsEmpty());
	EXPECT_TRUE(FAuto::IsShown(Waiting->ProgressWaiting));
	EXPECT_TRUE(List->ListBox->VeskIsScrolledToEnd());
	UUI_Chat* One = List->AddAnswerImageBubble(2, First);
	ASSERT_NE(One, nullptr);
	EXPECT_EQ(One->ImageList->GetChildrenCount(), 1);

	// Coming back on screen rebuilds the list from the slot.
	Screen->RemoveFromParent();
	Screen->AddToViewport(0);
	// The list held five bubbles: three from the slot, the waiting one and the single picture. The
	// last two were never stored, so the rebuild drops them. A rebuild that appended instead of
	// clearing first would give eight.
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 3);
}

TEST_F(ZARUChatList, AnswerLinesAndPicturesGoToTheCurrentSlot)
{
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	Screen->ChatList->AddChatSaveData(2, FText::FromString(TEXT("An answer")));
	UTexture2D* Picture = UTexture2D::CreateTransient(2, 2);
	Screen->ChatList->AddChatSaveImages(2, {Picture});
	ASSERT_EQ(Lines().Num(), 2);
	EXPECT_EQ(Lines()[0].ID, 2);
	EXPECT_EQ(Lines()[0].InContent, FString(TEXT("An answer")));
	// The pictures of one call share one line, which holds a path for each of them: one picture,
	// one path.
	EXPECT_EQ(Lines()[1].TexturesPaths.Num(), 1);
}

// The mobile list skips the base construction: no commands, no input
// bindings, no rebuild; only More toggles its extra functions; it ticks nothing.
TEST_F(ZARUChatList, MobileListOnlyTogglesItsFunctionsAndTicksNothing)
{
	// Gives a rebuild something to show, so that the empty list box checked below proves that none
	// took place.
	ASSERT_TRUE(GameState->AddChatData(1, TEXT("Saved question")));
	Project.WriteFile(TEXT("Content/UI/Test/W_AnimatedMobileList.json"), R"({
		"Type": "WidgetBlueprint",
		"ParentClass": "/Game/UI/Chat/UI_MobileChatList_BP.UI_MobileChatList_BP_C",
		"Animations": [ { "Name": "Slide", "Length": 0.5 } ]
	})");
	// A working screen is present on purpose. That nothing is sent then comes from the list's
	// missing bindings and not from a missing screen.
	UTestChatScreen* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UClass* Class = LoadClass<UUI_MobileChatList>(nullptr, TEXT("/Game/UI/Test/W_AnimatedMobileList.W_AnimatedMobileList_C"));
	ASSERT_NE(Class, nullptr);
	UUI_MobileChatList* List = CreateWidget<UUI_MobileChatList>(Harness->GetWorld(), Class);
	ASSERT_NE(List, nullptr);
	// Placed above the chat screen, which ShowScreen adds at order 0.
	List->AddToViewport(1);

	EXPECT_EQ(List->CommandType->GetOptionCount(), 0);
	EXPECT_EQ(List->ListBox->GetChildrenCount(), 0);
	EXPECT_TRUE(FAuto::TypeText(FAuto::FindIn(List, TEXT("TextInput")), TEXT("Hi")));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("SendButton"))));
	EXPECT_TRUE(Screen->Sent.IsEmpty());

	EXPECT_FALSE(FAuto::IsShown(List->ChatFunctions));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("MoreButton"))));
	EXPECT_TRUE(FAuto::IsShown(List->ChatFunctions));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(List, TEXT("MoreButton"))));
	EXPECT_FALSE(FAuto::IsShown(List->ChatFunctions));

	List->PlayAnimationByName(TEXT("Slide"));
	// Checked before the frames as well, so that a failure after them means the animation ended
	// and not that it never started.
	EXPECT_TRUE(List->IsAnyAnimationPlaying());
	Harness->Frames(4, TestFrame);
	EXPECT_TRUE(List->IsAnyAnimationPlaying());
	List->RemoveFromParent();
}
