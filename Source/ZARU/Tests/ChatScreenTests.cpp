// The chat screen from its real layout, linked over loopback UDP to a chat
// server stand-in inside the test process, with a local server stand-in for
// the sentences it speaks and a loopback HTTP server for picture downloads;
// and the whole chat link against the local cloud's servers after a real login.
#include "SessionTestSupport.h"
#include "LocalCloudProcess.h"

#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Character/MetaHumanCharacter.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Components/CheckBox.h"
#include "Components/CircularThrobber.h"
#include "Components/ScrollBox.h"
#include "Components/WrapBox.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/Texture2D.h"
#include "Game/ZARUGameInstance.h"
#include "Game/ZARUGameStateBase.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/Base64.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Remote/AccountFile.h"
#include "Remote/RemoteMessages.h"
#include "SaveGame/ZARUSaveGame.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "HAL/PlatformTime.h"
#include "Settings/ZARUSettings.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/Chat/UI_ChatMain.h"
#include "VeskAudioToLipsyncSetting.h"
#include "UI/History/UI_ChatHistoryList.h"
#include "UI/Settings/UI_SettingsPanels.h"
#include "VeskChatGPTHandleImageLibrary.h"
#include "VeskChatGPTJson.h"
#include "VeskThreadManage.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

// The chat server's side of the chat link: records every message and answers
// what a test tells it to.
UCLASS()
class UTestChatServerController : public UTestPeerController
{
	VESK_CLASS(UTestChatServerController, UTestPeerController)
public:
	// Returns a reference to a function-local static pointer, so callers both read and assign
	// through it. Announce stores the newest controller here, and FChatServerPeer clears it when
	// it is made, restarted and destroyed. Null means no client has been announced yet, and
	// FChatServerPeer::Send checks for that.
	static UTestChatServerController*& Current()
	{
		static UTestChatServerController* Controller = nullptr;
		return Controller;
	}
	// One list for the whole process, not one per controller, so messages that arrive before and
	// after a Restart add up in the same counts. The constructor of FChatServerPeer empties it,
	// which keeps one test's messages out of the next.
	static TArray<FPeerMessage>& Received()
	{
		static TArray<FPeerMessage> Messages;
		return Messages;
	}

protected:
	// Overwrites an earlier controller: after a relink, Send speaks to the client through the
	// newest one.
	virtual void Announce() override { Current() = this; }
	virtual TArray<FPeerMessage>* Record() override { return &Received(); }
};

IMPLEMENT_VESK_CLASS(UTestChatServerController, "/Script/ZARUTests") {}

namespace
{
	using FAuto = FVeskWidgetAutomation;
	namespace fs = std::filesystem;

	// A message as the wire carries it, written out by hand from the message table.
	struct FWireBytes
	{
		TArray<uint8> Bytes;
		// Writes the number (4 bytes), the channel guid (16), the parameter count (1) and three
		// zero bytes. That makes 24 bytes, the offset at which FWireReader starts reading
		// parameters.
		static FWireBytes Head(uint32 Number, const FGuid& Channel, uint8 ParamNum)
		{
			FWireBytes Out;
			Out.U32(Number).U32(Channel.A).U32(Channel.B).U32(Channel.C).U32(Channel.D);
			Out.Bytes.Add(ParamNum);
			Out.Bytes.Append({0, 0, 0});
			return Out;
		}
		// Least significant byte first, whatever the byte order of the machine. 4711 is 0x1267 and
		// becomes 67 12 00 00. Returning the object lets a whole message be written as one chain.
		FWireBytes& U32(uint32 Value)
		{
			for (int32 i = 0; i < 4; ++i)
			{
				Bytes.Add(uint8(Value >> (8 * i)));
			}
			return *this;
		}
		FWireBytes& Int32(int32 Value) { return U32(uint32(Value)); }
		// A count of 16-bit units that includes the terminating zero, then the units, low byte
		// first. "Hi" gives the count 3 and six bytes, ten bytes in all. An empty string is the
		// count 0 alone, without a terminator.
		FWireBytes& String(const FString& Text)
		{
			if (Text.IsEmpty())
			{
				return U32(0);
			}
			U32(uint32(Text.Len() + 1));
			// Runs one step past the last character on purpose: that step writes the zero unit
			// already included in the count.
			for (int32 i = 0; i <= Text.Len(); ++i)
			{
				const uint16 Unit = i < Text.Len() ? uint16((*Text)[i]) : 0;
				Bytes.Add(uint8(Unit));
				Bytes.Add(uint8(Unit >> 8));
			}
			return *this;
		}
	};

	// Reads parameters back in order.
	struct FWireReader
	{
		// A reference, not a copy, so a reader must not outlive the message it reads. The uses
		// here are all locals inside one function or loop step.
		const TArray<uint8>& Bytes;
		// Skips the 24-byte head that FWireBytes::Head writes, so the first read yields the first
		// parameter.
		int32 Pos = 24;
		// Reads four bytes, lowest first. If the message ends early, the bytes that are missing
		// count as zero and Pos stays at the end, so a short message gives wrong values in a
		// comparison rather than a read past the array.
		uint32 U32()
		{
			uint32 Value = 0;
			for (int32 i = 0; i < 4 && Pos < Bytes.Num(); ++i)
			{
				Value |= uint32(Bytes[Pos++]) << (8 * i);
			}
			return Value;
		}
		uint8 U8() { return Pos < Bytes.Num() ? Bytes[Pos++] : 0; }
		// Reverses FWireBytes::String: reads the count, then that many units, and drops zero units
		// so the terminator does not end up in the text. A count of 0 or a negative one gives an
		// empty string, and a count larger than the message stops at its end.
		FString String()
		{
			const int32 Count = (int32)U32();
			FString Out;
			for (int32 i = 0; i < Count && Pos + 1 < Bytes.Num(); ++i)
			{
				const TCHAR Unit = TCHAR(Bytes[Pos] | (Bytes[Pos + 1] << 8));
				Pos += 2;
				if (Unit != 0)
				{
					Out.AppendChar(Unit);
				}
			}
			return Out;
		}
	};

	// The parameters of message 4 in the order they travel: a 32-bit number, two single bytes and
	// a string.
	struct FChatRequest
	{
		int32 Chatter = 0;
		uint8 Mode = 0;
		uint8 Command = 0;
		FString Body;
	};

	// The reads have to stay in this order, because the wire carries no field names and every read
	// moves the position on. The two bytes lie next to each other without padding.
	FChatRequest ReadChatRequest(const TArray<uint8>& Bytes)
	{
		FWireReader Reader{Bytes};
		FChatRequest Out;
		Out.Chatter = (int32)Reader.U32();
		Out.Mode = Reader.U8();
		Out.Command = Reader.U8();
		Out.Body = Reader.String();
		return Out;
	}

	// The result of the parse is not reported separately. Text that is no JSON object leaves the
	// pointer null, which is why the callers assert IsValid before they look at fields.
	TSharedPtr<FJsonObject> ParseObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		FJsonSerializer::Deserialize(Reader, Object);
		return Object;
	}

	// The texts shown through the HUD, from its log lines.
	TArray<FString> ShownIn(const FVeskLogCapture& Log)
	{
		TArray<FString> Shown;
		// The opening tag is part of the search text and the closing one is cut off below, so "HUD
		// message shown: <white>Error</>" yields "Error" and tests can compare plain texts.
		const FString Lead = TEXT("HUD message shown: <white>");
		for (const FVeskLogLine& Line : Log.Lines())
		{
			const int32 At = Line.Message.Find(Lead);
			if (At != INDEX_NONE)
			{
				FString Text = Line.Message.Mid(At + Lead.Len());
				Text.RemoveFromEnd(TEXT("</>"));
				Shown.Add(Text);
			}
		}
		return Shown;
	}

	// The chat server stand-in: a listening manage on a free loopback port.
	class FChatServerPeer
	{
	public:
		// The shared controller pointer and message list are cleared before Init, so nothing from
		// an earlier test can satisfy a wait in this one. The port is kept in a member because
		// Restart has to listen on the same one.
		FChatServerPeer()
		{
			UTestChatServerController::Current() = nullptr;
			UTestChatServerController::Received().Empty();
			Port = FreeLoopbackPort();
			Manage = CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP);
			Manage->NetworkObjectClass = UTestChatServerController::StaticClass();
			Manage->bListenLoopbackOnly = true;
			check(Manage->Init((uint32)Port));
		}
		// The static pointer outlives this object, so it is cleared after the manage is gone;
		// otherwise the next test could send through a controller of a destroyed link.
		~FChatServerPeer()
		{
			DestroyManage(Manage);
			UTestChatServerController::Current() = nullptr;
		}
		void Tick(float DeltaTime) { Manage->Tick(DeltaTime); }
		// As a killed and restarted server: no close is sent, and the new one knows no link.
		void Restart()
		{
			// A plain delete, where the destructor goes through DestroyManage: the client must not
			// be told that the server went away. The received messages are kept, so counts go on
			// from where they were.
			delete Manage;
			UTestChatServerController::Current() = nullptr;
			Manage = CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP);
			Manage->NetworkObjectClass = UTestChatServerController::StaticClass();
			Manage->bListenLoopbackOnly = true;
			// The same port as before, so the packets of the client's old link arrive at the new
			// server.
			check(Manage->Init((uint32)Port));
		}
		// Counts since this peer was constructed, including messages from before a Restart. Tests
		// that want to see one more message therefore take the count first and wait for that value
		// plus one.
		int32 Count(uint32 Number) const
		{
			int32 N = 0;
			for (const FPeerMessage& Message : UTestChatServerController::Received())
			{
				N += Message.Number == Number;
			}
			return N;
		}
		// Returns the newest message with this number, or null if there is none. The pointer leads
		// into the shared array, which may move when another message arrives, so it should be used
		// before the next tick.
		const FPeerMessage* Find(uint32 Number) const
		{
			const FPeerMessage* Last = nullptr;
			for (const FPeerMessage& Message : UTestChatServerController::Received())
			{
				Last = Message.Number == Number ? &Message : Last;
			}
			return Last;
		}
		// Needs a client that has already been announced, or the check stops the test;
		// ShowLinkedScreen guarantees one by waiting for message 9. ParamNum has to match what
		// Params writes, and Params is null for a message without parameters, such as 11.
		void Send(uint32 Number, uint8 ParamNum, const std::function<void(FVeskIOStream&)>& Params)
		{
			check(UTestChatServerController::Current() != nullptr);
			UTestChatServerController::Current()->Send(Number, ParamNum, Params);
		}
		int32 Port = 0;
		FVeskNetManage* Manage = nullptr;
	};

	// The local server stand-in's view: the sentences it was asked to speak.
	struct FLocalServerView
	{
		// Message 16 carries an index and then the sentence, so the index has to be read past
		// before the text. The list is in order of arrival, which is how the tests notice
		// sentences out of order or spoken twice.
		TArray<FString> Sentences() const
		{
			TArray<FString> Out;
			for (const FPeerMessage& Message : UTestLocalPeerController::Received())
			{
				if (Message.Number == 16)
				{
					FWireReader Reader{Message.Bytes};
					Reader.U32();
					Out.Add(Reader.String());
				}
			}
			return Out;
		}
		TArray<int32> Indices() const
		{
			TArray<int32> Out;
			for (const FPeerMessage& Message : UTestLocalPeerController::Received())
			{
				if (Message.Number == 16)
				{
					FWireReader Reader{Message.Bytes};
					Out.Add((int32)Reader.U32());
				}
			}
			return Out;
		}
	};

	// A PNG of Width x Height as Base64 text, the form the screen downloads.
	FString PictureBase64(int32 Width, int32 Height)
	{
		// Four bytes per pixel, all of the same value: the tests tell pictures apart by their
		// size, not by their content. A 4 x 4 picture takes 64 bytes before it is compressed.
		TArray<uint8> Pixels;
		Pixels.Init(0x80, Width * Height * 4);
		TArray<uint8> Png;
		check(UVeskChatGPTHandleImageLibrary::CompressImageArray(Width, Height, Pixels, Png));
		return FBase64::Encode(Png);
	}

	// Pictures over HTTP on 127.0.0.1: "/pic/<n>" a (n+1)-pixel square as
	// Base64, "/broken" text that is no picture, "/refused" status 400,
	// "/held/<n>" like "/pic/<n>" once Release was called.
	class FPictureServer
	{
	public:
		FPictureServer()
		{
			// The side is the number in the path plus one, so "/pic/0" is still a real picture and
			// "/pic/3" comes back 4 pixels wide. Different numbers let a test recognise which
			// download a texture came from.
			Server.Get(R"(/pic/(\d+))", [](const httplib::Request& Request, httplib::Response& Response) {
				const int Side = std::stoi(Request.matches[1]) + 1;
				Response.set_content(TCHAR_TO_UTF8(*PictureBase64(Side, Side)), "text/plain");
			});
			Server.Get("/broken", [](const httplib::Request&, httplib::Response& Response) { Response.set_content("no picture at all", "text/plain"); });
			Server.Get("/refused", [](const httplib::Request&, httplib::Response& Response) {
				Response.status = 400;
				Response.set_content("bad request", "text/plain");
			});
			Server.Get(R"(/held/(\d+))", [this](const httplib::Request& Request, httplib::Response& Response) {
				std::unique_lock<std::mutex> Lock(Mutex);
				// The wait has a condition, so a request that comes in after Release goes straight
				// through. bStopping is the second way out, for a test that ends while a picture
				// is still held.
				Released.wait(Lock, [this] { return bReleased || bStopping; });
				const int Side = std::stoi(Request.matches[1]) + 1;
				Response.set_content(TCHAR_TO_UTF8(*PictureBase64(Side, Side)), "text/plain");
			});
			// Binding on the test's own thread means the port is known when the constructor
			// returns, and Url can be used without waiting for the listening thread.
			Port = Server.bind_to_any_port("127.0.0.1");
			Thread = std::thread([this] { Server.listen_after_bind(); });
		}
		// The order matters: a handler held in the wait must be woken first, because the listening
		// thread ends only after its workers have, and the join would otherwise hang. The flag is
		// set under the lock so that the wake-up cannot fall between a handler's test and its
		// wait.
		~FPictureServer()
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				bStopping = true;
			}
			Released.notify_all();
			Server.stop();
			Thread.join();
		}
		// Opens the gate for good: requests to "/held/" that come later are answered at once.
		void Release()
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				bReleased = true;
			}
			Released.notify_all();
		}
		FString Url(const TCHAR* Path) const { return FString::Printf(TEXT("http://127.0.0.1:%d%s"), Port, Path); }
		int Port = 0;

	private:
		httplib::Server Server;
		// Joined in the destructor body, before any member is destroyed, so no handler can touch
		// the mutex or the condition after they are gone.
		std::thread Thread;
		std::mutex Mutex;
		std::condition_variable Released;
		bool bReleased = false;
		bool bStopping = false;
	};

	// Puts the addresses into the text unescaped, so they must not contain quotes or backslashes.
	// Two addresses give {"Type":"b64_json","URL":["a","b"]}, and an empty list gives an empty
	// array, the answer without pictures.
	FString ImageAnswerJson(const TArray<FString>& Urls)
	{
		FString Json = TEXT("{\"Type\":\"b64_json\",\"URL\":[");
		for (int32 i = 0; i < Urls.Num(); ++i)
		{
			Json += (i ? TEXT(",\"") : TEXT("\"")) + Urls[i] + TEXT("\"");
		}
		return Json + TEXT("]}");
	}

	// Holds a chat server peer, a local server peer and the engine in one thread. Nothing moves
	// between them unless a test pumps, through Step, Frames or PumpUntil, so a test decides
	// exactly when a message can be handled.
	class FChatScreenTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The token the screen renews when it goes: asked of no one unless a test says.
			setenv("VESK_ATL_URL", TCHAR_TO_UTF8(*FString::Printf(TEXT("http://127.0.0.1:%d/"), FreeLoopbackPort())), 1);
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			Instance = Cast<UZARUGameInstance>(Harness->GetGameInstance());
			ASSERT_NE(Instance, nullptr);
			GameState = Harness->GetWorld()->GetGameState<AZARUGameStateBase>();
			ASSERT_NE(GameState, nullptr);
			// 0x7F000001 is 127.0.0.1. The address and the user record below have to be in place
			// before a screen is created, because the screen links to this address and sends that
			// user in message 9.
			Instance->GetLinkRecord().GateAddress.IP = 0x7F000001u;
			Instance->GetLinkRecord().GateAddress.Port = (uint32)ChatPeer.Port;
			Instance->GetUserData().UserID = UserID;
			Instance->GetUserData().CRC = CRC;
		}
		// Goes from the inside out: the screen leaves while its world still exists, then the
		// engine goes, then the thread manager. The environment variable is removed last, since a
		// closing screen still renews its token through it.
		void TearDown() override
		{
			if (Screen)
			{
				Screen->RemoveFromParent();
				Screen = nullptr;
			}
			Harness.Reset();
			FVeskThreadManage::Destroy();
			unsetenv("VESK_ATL_URL");
		}

		// Creates the PC layout and keeps it in the member that FinishAnswer and TearDown use.
		// Returns null if the class cannot be loaded. The screen is not yet linked on return: no
		// frame has run.
		UUI_ChatMain* ShowScreen()
		{
			UClass* Class = LoadClass<UUI_ChatMain>(nullptr, TEXT("/Game/UI/Chat/UI_PCChatMain_BP.UI_PCChatMain_BP_C"));
			EXPECT_NE(Class, nullptr);
			Screen = Class ? CreateWidget<UUI_ChatMain>(Harness->GetPlayerController(), Class) : nullptr;
			if (Screen)
			{
				// The path is emptied right after the screen goes on the viewport and before the
				// first frame. That is early enough, because the process is started from a frame:
				// a test that sets a path here sees it running after Frames(1).
				Screen->AddToViewport(0);
				// No local server program in the test project; tests link the stand-in themselves.
				Screen->GetSessionManage()->ServerPath.Empty();
			}
			return Screen;
		}
		// Message 9 is what the screen sends once the handshake is through, so its arrival shows
		// that the link works and that the server has a controller to answer with. Null means the
		// screen was not made or the message did not come in time.
		UUI_ChatMain* ShowLinkedScreen()
		{
			UUI_ChatMain* Shown = ShowScreen();
			return Shown && WaitForMessage(ZARURemote::VP_UserVerificationRequests) ? Shown : nullptr;
		}

		void Frames(int32 Count)
		{
			for (int32 i = 0; i < Count; ++i)
			{
				Step();
			}
		}
		// Both servers are ticked before the engine frame, so what they send can be picked up by
		// the screen in the same step.
		void Step()
		{
			ChatPeer.Tick(Delta);
			LocalPeer.Tick(Delta);
			Harness->Frame(Delta);
		}
		// The harness drives only the engine, so the servers are ticked inside the condition,
		// before it is tested. Returns false when the run ends without the condition becoming
		// true; the condition may be asked many times and should have no effects of its own.
		bool PumpUntil(TFunctionRef<bool()> Done)
		{
			return Harness->RunUntil([&] {
				ChatPeer.Tick(Delta);
				LocalPeer.Tick(Delta);
				return Done();
			}, Delta, 100000, 30.0);
		}
		// Count is the total since the server was made, not the number of new messages. A message
		// that has already arrived ends the wait at once.
		bool WaitForMessage(uint32 Number, int32 Count = 1)
		{
			return PumpUntil([&] { return ChatPeer.Count(Number) >= Count; });
		}

		FChatServerPeer& ChatServer() { return ChatPeer; }
		FLocalServerView LocalServer() const { return FLocalServerView(); }
		// Reads the slot that is current at the moment of the call. After AddSaveSlot it gives the
		// new slot's lines, so tests with two slots ask the game state by name instead.
		const TArray<FChatSaveData>& Lines() { return GameState->GetCurrentSaveData()->ChatDatas; }
		TArray<FString> ShownMessages() const { return ShownIn(Log); }
		// A list that cannot be found also gives false, so the tests pair this with a moment at
		// which the list must be enabled.
		bool HistoryListEnabled(UUI_ChatMain* InScreen) const
		{
			UWidget* List = FAuto::FindIn(InScreen->ChatHistoryList, TEXT("ListBox"));
			return List && List->GetIsEnabled();
		}

		// What the chat list does with a question, then the screen's request.
		bool Ask(UUI_ChatMain* InScreen, const FString& Command, const FString& Question)
		{
			// The bubble and the saved line come before SendChat, as a context request is built
			// from the slot's history and needs the question at its end. They stay even when
			// SendChat then refuses.
			InScreen->ChatList->AddQuestionBubble(1, FText::FromString(Question));
			InScreen->ChatList->AddChatSaveData(1, FText::FromString(Question));
			// Taken before sending, so the wait below is for this request's own message 4 and not
			// for one of an earlier question.
			const int32 Before = ChatPeer.Count(4);
			if (!InScreen->SendChat(1, Command, FText::FromString(Question)))
			{
				return false;
			}
			return WaitForMessage(4, Before + 1);
		}
		// A linked screen with its local server linked, asked a chat question:
		// the bubble its answer goes to, or null.
		UUI_Chat* AskLinkedSpeakingScreen(UUI_ChatMain*& OutScreen)
		{
			// The order is needed: the local server must be linked before the question is asked,
			// so that sentences can go out as soon as the first piece arrives. A failed step skips
			// the ones after it.
			OutScreen = ShowLinkedScreen();
			if (!OutScreen || !LinkLocalServer(OutScreen) || !Ask(OutScreen, TEXT("/Chat:"), TEXT("Tell me")))
			{
				return nullptr;
			}
			return OutScreen->CurrentAnswer.Get();
		}
		// Requires that a message 4 has arrived, as the pointer is used without a check. A
		// successful Ask guarantees it.
		FChatRequest LastRequest() const { return ReadChatRequest(ChatPeer.Find(4)->Bytes); }
		// Message 5 is one piece of a streamed answer. No expectation in these tests depends on
		// the two trailing integers; they are there because the message has four parameters.
		void SendPiece(EZARUCommand Command, const FString& Piece)
		{
			ChatPeer.Send(5, 4, [&](FVeskIOStream& S) { S << (uint8)Command << Piece << (int32)7 << (int32)-3; });
		}
		// Sends the closing message 6 and pumps until the screen accepts a new question. It only
		// proves something while a request is running: on a screen that is ready already the wait
		// ends before the message is handled.
		void FinishAnswer(EZARUCommand Command, int32 Status, const FString& Content, uint8 bSuccess)
		{
			ChatPeer.Send(6, 4, [&](FVeskIOStream& S) { S << (uint8)Command << Status << Content << bSuccess; });
			EXPECT_TRUE(PumpUntil([&] { return Screen->IsReadyToSend(); }));
		}
		bool LinkLocalServer(UUI_ChatMain* InScreen)
		{
			InScreen->GetSessionManage()->Connect((uint32)LocalPeer.Port);
			return PumpUntil([&] { return InScreen->GetSessionManage()->IsLinked(); });
		}
		// The administrator contact of the project's game config.
		void SetAdministratorContact(const FString& Contact)
		{
			// Changes the configuration in memory for this project's file. The text is put
			// together when it is needed, so the contact may be set at any point before the answer
			// that shows it.
			GConfig->SetString(TEXT("/Script/ZARU.UI_ChatMain"), TEXT("AdministratorContact"), *Contact, Project.Get() + TEXT("Config/DefaultGame.ini"));
		}

		static constexpr float Delta = 1.0f / 30.0f;
		const int32 UserID = 4711;
		const FString CRC = TEXT("c0ffee-42");
		FVeskLogCapture Log;
		FSessionTestProject Project;
		FChatServerPeer ChatPeer;
		FLocalPeer LocalPeer;
		// Declared after the two servers and therefore destroyed before them. TearDown normally
		// resets it earlier, so that the screen and the engine go in a fixed order.
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UZARUGameInstance* Instance = nullptr;
		AZARUGameStateBase* GameState = nullptr;
		UUI_ChatMain* Screen = nullptr;
	};

	class ZARUChatScreen : public FChatScreenTest
	{
	};
}

// Follows the screen from its first moment to the verified link: what is shown before any frame
// has run, the exact bytes of the verification, and the one result that removes the loading
// overlay.
TEST_F(ZARUChatScreen, ConstructionShowsTheOverlayCollapsesThePanelsAndVerifiesTheUserOnHandshake)
{
	UUI_ChatMain* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_TRUE(FAuto::IsShown(Screen->NetLoading));
	EXPECT_FALSE(FAuto::IsShown(Screen->VirtualAvatarSetting));
	EXPECT_FALSE(FAuto::IsShown(Screen->MoreSettings));
	EXPECT_FALSE(FAuto::IsShown(Screen->MiniChatList));
	EXPECT_TRUE(FAuto::IsShown(Screen->ChatList));
	ASSERT_TRUE(Screen->GetSessionManage().IsValid());
	EXPECT_EQ(Screen->GetChatSessionManage(), StaticCastSharedPtr<FLocalSessionManage>(Screen->GetSessionManage()));
	// The character of row 0 stands at the spawn point and speaks for the screen.
	ASSERT_NE(Screen->GetSessionManage()->GetCharacter(), nullptr);
	EXPECT_EQ(Screen->GetSessionManage()->GetCharacter()->GetCharacterID(), 0);

	ASSERT_TRUE(WaitForMessage(ZARURemote::VP_UserVerificationRequests));
	// Written independently of the code that serialises the message. The head takes 24 bytes, the
	// user number 4 and the nine-character CRC 24 (a count of 10 and ten units), so the whole
	// message has 52 bytes.
	const TArray<uint8> Expected = FWireBytes::Head(9, Screen->GetRemoteChannelID(), 2).Int32(UserID).String(CRC).Bytes;
	EXPECT_EQ(ChatServer().Find(9)->Bytes, Expected);
	EXPECT_EQ(ChatServer().Count(9), 1);

	// The local server's acceptance of the keys takes the overlay away; other results keep it.
	Screen->OnValidationAlibabaCloud(5);
	EXPECT_TRUE(FAuto::IsShown(Screen->NetLoading));
	// Goes through the session manager's delegate and not through the screen's own method, so it
	// also proves that the screen bound itself to the delegate.
	Screen->GetSessionManage()->OnAlibabaCloudValidation.ExecuteIfBound(1);
	EXPECT_FALSE(FAuto::IsShown(Screen->NetLoading));
}

// Content places the character through the screen's registered spawn point.
TEST_F(ZARUChatScreen, TheCharacterStandsWhereTheSpawnPointPlacesIt)
{
	UUI_ChatMain* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	const FVeskField* Field = UUI_ChatMain::StaticClass()->FindFieldByName(TEXT("SpawnPoint"));
	ASSERT_NE(Field, nullptr);
	EXPECT_EQ(Field->Type->GetStruct(), TBaseStructure<FTransform>::Get());
	EXPECT_EQ(Screen->GetSessionManage()->GetCharacter()->GetActorLocation(), FVector(0, 0, 0)) << "identity by default";

	TSharedPtr<FJsonObject> Defaults;
	// Sets the property by its registered name, the way content defaults would, and names only the
	// translation.
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(TEXT(R"({"SpawnPoint": {"Translation": {"X": 120, "Y": -40, "Z": 90}}})")), Defaults));
	ASSERT_TRUE(FVeskPropertyJson::ReadStruct(UUI_ChatMain::StaticClass(), Screen, *Defaults));
	// The transform takes effect when a character is spawned, so row 0 is spawned again before the
	// new location is compared.
	Screen->SpawnCharacter(0);
	ASSERT_NE(Screen->GetSessionManage()->GetCharacter(), nullptr);
	EXPECT_EQ(Screen->GetSessionManage()->GetCharacter()->GetActorLocation(), FVector(120, -40, 90));
}

TEST_F(ZARUChatScreen, CredentialsReachTheSessionManagerOnlyWhenUsable)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	struct FCase
	{
		int32 Result;
		const TCHAR* Token;
		const TCHAR* AppKey;
		bool bStored;
	};
	// The usable row has to be last: the rows before it expect the token to be still empty, which
	// would fail once credentials had been stored. They cover a failed result, a missing token and
	// a missing key in turn.
	const FCase Cases[] = {
		{-1, TEXT("tok-1"), TEXT("app-1"), false},
		{0, TEXT(""), TEXT("app-2"), false},
		{0, TEXT("tok-3"), TEXT(""), false},
		{0, TEXT("tok-4"), TEXT("app-4"), true},
	};
	for (const FCase& Case : Cases)
	{
		// Bad credentials must not make the screen verify the user again, so the number of
		// messages 9 has to stay the same in every row.
		const int32 Before = ChatServer().Count(9);
		ChatServer().Send(10, 4, [&](FVeskIOStream& S) { S << Case.Result << FString(Case.Token) << FString(Case.AppKey) << (int32)3600; });
		// A marker behind it tells the message has been handled.
		Log.Clear();
		ChatServer().Send(14, 1, [](FVeskIOStream& S) { S << (uint8)1; });
		// A rejected message leaves nothing to wait for. Messages on the link are handled in
		// order, so once the text of the later message 14 is on the HUD, the credentials before it
		// have been dealt with.
		ASSERT_TRUE(PumpUntil([&] { return ShownMessages().Contains(FString(TEXT("Successfully cancelled the task."))); }));
		EXPECT_EQ(ChatServer().Count(9), Before);
		if (Case.bStored)
		{
			EXPECT_EQ(Screen->GetSessionManage()->Token, FString(Case.Token));
			EXPECT_EQ(Screen->GetSessionManage()->AppKey, FString(Case.AppKey));
			EXPECT_EQ(Screen->GetSessionManage()->ExpireTime, 3600);
		}
		else
		{
			EXPECT_TRUE(Screen->GetSessionManage()->Token.IsEmpty()) << TCHAR_TO_UTF8(Case.Token);
		}
	}
}

TEST_F(ZARUChatScreen, CommandsBuildTheirRequestBodies)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	// One settings object serves the whole process. Both values are changed before the first
	// question so that the bodies show they are read from the settings, and they are put back at
	// the end for the tests that follow.
	UZARUSettings* Settings = GetZARUSettings();
	Settings->Mode = EVeskGPTMode::CODE_DAVINCI_002;
	Settings->GPTImageSizeType = EVeskChatGPTImageSizeType::IMG_512x512;

	// "/Chat:": mode byte 3, command 0, a streamed completion with the settings' model.
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Why is the sky blue?")));
	{
		const FChatRequest Request = LastRequest();
		EXPECT_EQ(Request.Chatter, 1);
		EXPECT_EQ(Request.Mode, 3);
		EXPECT_EQ(Request.Command, 0);
		TSharedPtr<FJsonObject> Body = ParseObject(Request.Body);
		ASSERT_TRUE(Body.IsValid()) << TCHAR_TO_UTF8(*Request.Body);
		EXPECT_EQ(Body->GetStringField(TEXT("model")), FString(TEXT("code-davinci-002")));
		EXPECT_EQ(Body->GetStringField(TEXT("prompt")), FString(TEXT("Why is the sky blue?")));
		EXPECT_TRUE(Body->GetBoolField(TEXT("stream")));
	}
	// While a request runs, the screen refuses questions and the history list is disabled. Both
	// have to be given back by whatever ends the request, which later tests check for each kind of
	// ending.
	EXPECT_FALSE(Screen->IsReadyToSend());
	EXPECT_FALSE(HistoryListEnabled(Screen));
	ASSERT_TRUE(Screen->CurrentAnswer.IsValid());
	EXPECT_TRUE(FAuto::IsShown(Screen->CurrentAnswer->ProgressWaiting));
	// Not ready: nothing more goes out.
	EXPECT_FALSE(Screen->SendChat(1, TEXT("/Chat:"), FText::FromString(TEXT("Again"))));
	EXPECT_EQ(ChatServer().Count(4), 1);
	FinishAnswer(EZARUCommand::ZARU_CHAT, 200, TEXT("Rayleigh."), 1);

	// "/Image:": mode byte 3, two pictures as Base64 of the settings' size.
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("A red fox")));
	{
		const FChatRequest Request = LastRequest();
		EXPECT_EQ(Request.Mode, 3);
		EXPECT_EQ(Request.Command, 2);
		TSharedPtr<FJsonObject> Body = ParseObject(Request.Body);
		ASSERT_TRUE(Body.IsValid()) << TCHAR_TO_UTF8(*Request.Body);
		EXPECT_EQ(Body->GetStringField(TEXT("prompt")), FString(TEXT("A red fox")));
		EXPECT_EQ(Body->GetIntegerField(TEXT("num_images")), 2);
		EXPECT_EQ(Body->GetStringField(TEXT("size")), FString(TEXT("512x512")));
		EXPECT_EQ(Body->GetStringField(TEXT("response_format")), FString(TEXT("b64_json")));
	}
	// The failed picture request leaves its text "bad" as an answer line in the slot. The context
	// request below therefore carries it as "assistant:bad", like a successful answer.
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 400, TEXT("bad"), 1);

	// "/Chat Context:": mode byte 4, the slot's history, the new question once, last.
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat Context:"), TEXT("And at sunset?")));
	{
		const FChatRequest Request = LastRequest();
		EXPECT_EQ(Request.Mode, 4);
		EXPECT_EQ(Request.Command, 1);
		TSharedPtr<FJsonObject> Body = ParseObject(Request.Body);
		ASSERT_TRUE(Body.IsValid()) << TCHAR_TO_UTF8(*Request.Body);
		// The model is fixed for context requests: the settings still say code-davinci-002 here,
		// and the body does not follow them.
		EXPECT_EQ(Body->GetStringField(TEXT("model")), FString(TEXT("gpt-3.5-turbo")));
		EXPECT_TRUE(Body->GetBoolField(TEXT("stream")));
		const TArray<TSharedPtr<FJsonValue>>& Messages = Body->GetArrayField(TEXT("messages"));
		TArray<FString> Seen;
		for (const TSharedPtr<FJsonValue>& Message : Messages)
		{
			Seen.Add(Message->AsObject()->GetStringField(TEXT("role")) + TEXT(":") + Message->AsObject()->GetStringField(TEXT("content")));
		}
		// Earlier questions of every command are part of the history, with their answers, in the
		// order of the slot. The new question appears once although Ask saved it before sending,
		// so SendChat must not add it a second time.
		const TArray<FString> Expected = {TEXT("user:Why is the sky blue?"), TEXT("assistant:Rayleigh."), TEXT("user:A red fox"), TEXT("assistant:bad"),
			TEXT("user:And at sunset?")};
		EXPECT_EQ(Seen, Expected);
	}
	FinishAnswer(EZARUCommand::ZARU_CHATCONTEXT, 200, TEXT("Red."), 1);

	// Another command: an empty body and no bubble; the screen waits for its end.
	const int32 Bubbles = Screen->ChatList->ListBox->GetChildrenCount();
	ASSERT_TRUE(Ask(Screen, TEXT("/Other:"), TEXT("Hm")));
	EXPECT_TRUE(LastRequest().Body.IsEmpty());
	EXPECT_EQ(LastRequest().Mode, 3);
	// The one extra child is the question bubble that Ask itself adds. An answer bubble would make
	// it two.
	EXPECT_EQ(Screen->ChatList->ListBox->GetChildrenCount(), Bubbles + 1);
	EXPECT_FALSE(Screen->IsReadyToSend());

	Settings->Mode = EVeskGPTMode::TEXT_DAVINCI_003;
	Settings->GPTImageSizeType = EVeskChatGPTImageSizeType::IMG_256x256;
}

TEST_F(ZARUChatScreen, EmptyOrSingleBlankQuestionsSendNothing)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	for (const TCHAR* Question : {TEXT(""), TEXT(" ")})
	{
		EXPECT_FALSE(Screen->SendChat(1, TEXT("/Chat:"), FText::FromString(Question)));
	}
	// Nothing can be waited for when nothing should arrive, so the test gives a wrongly sent
	// message twenty frames to show up.
	Frames(20);
	EXPECT_EQ(ChatServer().Count(4), 0);
	EXPECT_TRUE(Screen->IsReadyToSend());
	// SendChat is called directly here, without the question bubble Ask would add, so an empty
	// list means that the screen made no answer bubble either.
	EXPECT_EQ(Screen->ChatList->ListBox->GetChildrenCount(), 0);
}

TEST_F(ZARUChatScreen, PiecesGrowTheBubbleAndEverySentenceIsSpokenOnceInOrder)
{
	UUI_ChatMain* Screen = nullptr;
	UUI_Chat* Bubble = AskLinkedSpeakingScreen(Screen);
	ASSERT_NE(Bubble, nullptr);

	// The piece ends in the middle of a sentence, so the test can tell text that is shown at once
	// from sentences that are spoken later.
	SendPiece(EZARUCommand::ZARU_CHAT, TEXT("Hi there. The sky is "));
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Hi there. The sky is "); }));
	EXPECT_FALSE(FAuto::IsShown(Bubble->ProgressWaiting));
	// An image request's piece changes nothing.
	SendPiece(EZARUCommand::ZARU_IMAGEENGINE, TEXT("ignored"));
	// The text expected below has no "ignored" in it. Had the image piece been appended, the
	// bubble could never equal it and the wait would fail.
	SendPiece(EZARUCommand::ZARU_CHAT, TEXT("blue. It"));
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Hi there. The sky is blue. It"); }));
	// Only sentences behind which more text has arrived go out while streaming.
	ASSERT_TRUE(PumpUntil([&] { return LocalServer().Sentences().Num() >= 1; }));
	// The extra frames give a sentence sent too early or twice the chance to arrive, which the
	// exact comparison then catches. At this point the first sentence alone may have gone out.
	Frames(10);
	EXPECT_EQ(LocalServer().Sentences(), TArray<FString>({TEXT("Hi there")}));
	EXPECT_TRUE(Screen->ChatList->ListBox->VeskIsScrolledToEnd());

	// The closing message carries the whole answer and replaces the text of the bubble. Appending
	// it would show the streamed part twice.
	FinishAnswer(EZARUCommand::ZARU_CHAT, 200, TEXT("Hi there. The sky is blue. It scatters."), 1);
	EXPECT_EQ(Bubble->GetContentString(), FString(TEXT("Hi there. The sky is blue. It scatters.")));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_TRUE(HistoryListEnabled(Screen));
	ASSERT_TRUE(PumpUntil([&] { return LocalServer().Sentences().Num() >= 3; }));
	Frames(10);
	// Sentences keep the blank after the previous mark.
	EXPECT_EQ(LocalServer().Sentences(), TArray<FString>({TEXT("Hi there"), TEXT(" The sky is blue"), TEXT(" It scatters")}));
	// The indices go on across pieces and the closing message, without gaps and without starting
	// over.
	EXPECT_EQ(LocalServer().Indices(), TArray<int32>({0, 1, 2}));
	// The question and one answer line: pieces do not write lines of their own into the slot, the
	// finished answer does.
	ASSERT_EQ(Lines().Num(), 2);
	EXPECT_EQ(Lines()[1].ID, 2);
	EXPECT_EQ(Lines()[1].InContent, FString(TEXT("Hi there. The sky is blue. It scatters.")));
}

TEST_F(ZARUChatScreen, ABubbleTextReplacedMidStreamIsSpokenAsSplittingItsWholeTextWould)
{
	UUI_ChatMain* Screen = nullptr;
	UUI_Chat* Bubble = AskLinkedSpeakingScreen(Screen);
	ASSERT_NE(Bubble, nullptr);

	SendPiece(EZARUCommand::ZARU_CHAT, TEXT("One. Two. Thr"));
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("One. Two. Thr"); }));
	// Message 8 replaces the text of the waiting bubble. The next piece is appended to the
	// replacement, so the sentences spoken before no longer match the beginning of the bubble.
	ChatServer().Send(8, 1, [](FVeskIOStream& S) { S << FString(TEXT("Note.")); });
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Note."); }));
	SendPiece(EZARUCommand::ZARU_CHAT, TEXT(" Go. X"));
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Note. Go. X"); }));
	FinishAnswer(EZARUCommand::ZARU_CHAT, 200, TEXT("Note. Go. X."), 1);

	// What the bubble's whole text, split and compared at each step, sends.
	TArray<FDialogueContent> Spoken;
	// The expected sentences are computed with the session manager's own split and compare
	// functions, fed with the whole text at each step. This ties the streaming path to them, so a
	// change of the splitting rule needs no change here.
	TArray<FString> Expected;
	const TPair<const TCHAR*, bool> Steps[] = {{TEXT("One. Two. Thr"), false}, {TEXT("Note. Go. X"), false}, {TEXT("Note. Go. X."), true}};
	for (const TPair<const TCHAR*, bool>& Step : Steps)
	{
		// Spoken is carried from step to step and brought up to date by the call, which returns
		// the positions to be sent. The flag is true for the last step alone, where the text is
		// complete and nothing has to be held back.
		for (const int32 Position : FMirevoSessionManage::DiffSentences(Spoken, FMirevoSessionManage::SplitSentences(Step.Key), Step.Value))
		{
			Expected.Add(Spoken[Position].Content);
		}
	}
	ASSERT_TRUE(PumpUntil([&] { return LocalServer().Sentences().Num() >= Expected.Num(); }));
	Frames(10);
	EXPECT_EQ(LocalServer().Sentences(), Expected);
}

// Each row: what message 6 carries, what the bubble shows, what the slot
// keeps and whether the bubble stays the current answer.
TEST_F(ZARUChatScreen, FinalAnswersOfEveryKindEndTheRequest)
{
	// Set before the answers arrive because the lost-service text names the contact. The second
	// row expects that text in place of the bare "[]" it receives.
	SetAdministratorContact(TEXT("10001"));
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	const FString Lost = TEXT("Unknown error may cause the server to lose the link to OpenAI. Please contact the administrator, administrator QQ: 10001.");
	struct FCase
	{
		uint8 bSuccess;
		int32 Status;
		const TCHAR* Content;
		FString Shown;
		bool bStaysCurrent;
	};
	const FCase Cases[] = {
		{1, 200, TEXT("All good."), TEXT("All good."), false},
		{1, 400, TEXT("[]"), Lost, true},
		{1, 400, TEXT("{\"error\":\"quota\"}"), TEXT("{\"error\":\"quota\"}"), true},
		{0, 502, TEXT(""), TEXT("Error."), true},
		{0, 502, TEXT("the chat service cannot be reached"), TEXT("the chat service cannot be reached"), true},
		// The service answered with another status: an error like the others.
		{1, 500, TEXT("boom"), TEXT("boom"), true},
		{1, 429, TEXT(""), TEXT("Error."), true},
	};
	// All rows run on one screen, so every row also proves that the ending before it left the
	// screen able to ask again.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Shown));
		const int32 LinesBefore = Lines().Num();
		ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Q")));
		// Kept before the answer comes, because a successful answer clears CurrentAnswer and the
		// bubble could not be reached through it any more.
		UUI_Chat* Bubble = Screen->CurrentAnswer.Get();
		ASSERT_NE(Bubble, nullptr);
		FinishAnswer(EZARUCommand::ZARU_CHAT, Case.Status, Case.Content, Case.bSuccess);
		EXPECT_TRUE(Screen->IsReadyToSend());
		EXPECT_TRUE(HistoryListEnabled(Screen));
		EXPECT_EQ(Bubble->GetContentString(), Case.Shown);
		EXPECT_FALSE(FAuto::IsShown(Bubble->ProgressWaiting));
		// A success lets go of the bubble, while an error keeps it as the current answer. The next
		// question then replaces it.
		EXPECT_EQ(Screen->CurrentAnswer.IsValid(), Case.bStaysCurrent);
		// The question and the answer line.
		ASSERT_EQ(Lines().Num(), LinesBefore + 2);
		EXPECT_EQ(Lines().Last().ID, 2);
		EXPECT_EQ(Lines().Last().InContent, Case.Shown);
	}

	// A missing message reads as status 404, not successful: "Error.".
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Q")));
	UUI_Chat* Bubble = Screen->CurrentAnswer.Get();
	// Called directly with no message behind it, a case that cannot be produced by sending
	// something from the server.
	Screen->OnNetMessage(ZARURemote::VP_ChatResponses, nullptr);
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_EQ(Bubble->GetContentString(), FString(TEXT("Error.")));
}

TEST_F(ZARUChatScreen, WithoutAContactTheLostServiceTextEndsAtTheAdministrator)
{
	// The shipped game config leaves it empty.
	EXPECT_EQ(UUI_ChatMain::GetLostServiceText(), FString(TEXT("Unknown error may cause the server to lose the link to OpenAI. Please contact the administrator.")));
	// The blanks around the number are expected to be trimmed, giving "QQ: 4242.". The second call
	// sees the new value, so the text is not cached from the first.
	SetAdministratorContact(TEXT(" 4242 "));
	EXPECT_EQ(UUI_ChatMain::GetLostServiceText(), FString(TEXT("Unknown error may cause the server to lose the link to OpenAI. Please contact the administrator, administrator QQ: 4242.")));
}

TEST_F(ZARUChatScreen, ServerNoticesCancelAndRequestStateShowTheirTexts)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);

	Screen->CancelTask();
	// The head alone (the peer's channel keeps no buffer of a message without parameters).
	ASSERT_TRUE(WaitForMessage(13));
	EXPECT_EQ(ChatServer().Count(13), 1);

	struct FCase
	{
		uint32 Number;
		uint8 Value;
		const TCHAR* Shown;
	};
	// For message 14 any value other than 0 means success, which is why the first row sends 7. For
	// message 15 the values 0 and 1 have texts of their own, and 2 is tested separately below.
	const FCase Cases[] = {
		{14, 7, TEXT("Successfully cancelled the task.")},
		{14, 0, TEXT("There are no tasks in progress that are ready to be cancelled.")},
		{15, 1, TEXT("The request is in progress. Please wait...")},
		{15, 0, TEXT("Error")},
	};
	for (const FCase& Case : Cases)
	{
		// The log is emptied before each send, so a text shown for an earlier row cannot end the
		// wait.
		Log.Clear();
		ChatServer().Send(Case.Number, 1, [&](FVeskIOStream& S) { S << Case.Value; });
		EXPECT_TRUE(PumpUntil([&] { return ShownMessages().Contains(FString(Case.Shown)); })) << TCHAR_TO_UTF8(Case.Shown);
	}
	// 15 with 2 shows nothing.
	Log.Clear();
	ChatServer().Send(15, 1, [](FVeskIOStream& S) { S << (uint8)2; });
	// This later message marks the point at which the 15 has been handled. Exactly one shown text
	// then proves that the 15 showed nothing.
	ChatServer().Send(14, 1, [](FVeskIOStream& S) { S << (uint8)1; });
	ASSERT_TRUE(PumpUntil([&] { return ShownMessages().Contains(FString(TEXT("Successfully cancelled the task."))); }));
	EXPECT_EQ(ShownMessages().Num(), 1);
	EXPECT_TRUE(Screen->IsReadyToSend());

	// 8: a line of the slot, and the text of the waiting bubble; an empty one is nothing.
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Q")));
	UUI_Chat* Bubble = Screen->CurrentAnswer.Get();
	// The empty notice goes first, so that the line count of two further down shows it left no
	// line in the slot.
	ChatServer().Send(8, 1, [](FVeskIOStream& S) { S << FString(); });
	ChatServer().Send(8, 1, [](FVeskIOStream& S) { S << FString(TEXT("Please log in before chatting.")); });
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Please log in before chatting."); }));
	ASSERT_EQ(Lines().Num(), 2);
	EXPECT_EQ(Lines()[1].InContent, FString(TEXT("Please log in before chatting.")));
	// A notice gives the waiting bubble a text but does not end the request; that still needs a
	// message 6 or the end of the wait.
	EXPECT_FALSE(Screen->IsReadyToSend());

	// 11: the link is closed and destroyed.
	ChatServer().Send(11, 0, nullptr);
	// The screen destroys the link on the engine's side, so the game instance has no net manage
	// left.
	ASSERT_TRUE(PumpUntil([&] { return Instance->GetNetManage() == nullptr; }));
}

// No link: nothing can answer, so the screen must not wait for an answer.
TEST_F(ZARUChatScreen, AnAnswerThatStopsComingEndsTheRequestAfterTheSetWait)
{
	// The wait is measured on the clock seam: frames alone never end it.
	FVeskFakeClock Clock;
	// Puts the real clock back on every way out, including the early return of a failed assertion.
	// It is declared after the fake clock and so destroyed before it, and the platform time never
	// points at a clock that is gone.
	struct FClockScope
	{
		explicit FClockScope(IVeskClock* In) { FPlatformTime::SetClock(In); }
		~FClockScope() { FPlatformTime::SetClock(nullptr); }
	} ClockScope(&Clock);
	UZARUSettings* Settings = GetZARUSettings();
	// Saves the old wait before it is changed below and writes it back when the test ends, however
	// it ends.
	struct FRestore
	{
		float& Value;
		float Saved;
		~FRestore() { Value = Saved; }
	} Restore{Settings->AnswerWaitSeconds, Settings->AnswerWaitSeconds};
	Settings->AnswerWaitSeconds = 2.0f;
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Tell me")));
	UUI_Chat* Bubble = Screen->CurrentAnswer.Get();
	ASSERT_NE(Bubble, nullptr);
	// 300 frames of a thirtieth of a second are ten seconds of frame time, five times the wait,
	// and still the request goes on because the fake clock has not moved.
	Frames(300);
	EXPECT_FALSE(Screen->IsReadyToSend());
	// Each piece starts the wait over.
	Clock.Advance(1.5);
	SendPiece(EZARUCommand::ZARU_CHAT, TEXT("Once upon"));
	ASSERT_TRUE(PumpUntil([&] { return Bubble->GetContentString() == TEXT("Once upon"); }));
	// Three seconds have now passed since the question, more than the wait of two, but 1.5 since
	// the piece. The request is still open only because the piece restarted the count.
	Clock.Advance(1.5);
	Frames(3);
	EXPECT_FALSE(Screen->IsReadyToSend());
	// Then nothing more comes: the request ends with a message, the server is asked to cancel it.
	Clock.Advance(0.6);
	// 1.5 and 0.6 make 2.1 seconds since the piece, just over the wait. Frames have to run for the
	// screen to notice, as advancing the clock alone calls nothing.
	Frames(3);
	const FString Text = TEXT("No answer came from the chat server for 2 seconds; the request was ended.");
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_TRUE(HistoryListEnabled(Screen));
	EXPECT_EQ(Bubble->GetContentString(), Text);
	EXPECT_TRUE(ShownMessages().Contains(Text));
	EXPECT_EQ(Lines().Last().InContent, Text);
	EXPECT_TRUE(WaitForMessage(ZARURemote::VP_CancelTaskRequests));
}

TEST_F(ZARUChatScreen, AChatServerThatCameBackWithoutOurLinkIsNoticedAndLinkedAgain)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	ChatServer().Restart();
	// The next question reaches a server that does not know the link: it answers with a close.
	EXPECT_TRUE(Screen->SendChat(1, TEXT("/Chat:"), FText::FromString(TEXT("Anyone there?"))));
	// SendChat was used above in place of Ask, which would wait for a message 4 from a link the
	// new server does not have. The first sign of trouble is the server's close, not the sending.
	ASSERT_TRUE(PumpUntil([&] { return ShownMessages().Contains(TEXT("The link to the chat server was lost.")); }));
	EXPECT_TRUE(Screen->IsReadyToSend());
	// After the back-off the screen links again and verifies the user with the new server.
	ASSERT_TRUE(WaitForMessage(ZARURemote::VP_UserVerificationRequests, 2));
	// The count of two above includes the first verification, because received messages are kept
	// over the restart. A second message 9 therefore means the new server has a link of its own.
	EXPECT_TRUE(Screen->IsChatLinkJoined());
	EXPECT_EQ(Screen->RelinkBackOff, 1.0f);
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Back again?")));
}

TEST_F(ZARUChatScreen, AQuestionThatCouldNotBeSentLeavesTheScreenReady)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	Instance->CloseNetManage();
	Instance->DestroyNetManage();
	Frames(2);
	// SendChat refuses at once, so Ask returns false without waiting for a message.
	EXPECT_FALSE(Ask(Screen, TEXT("/Chat:"), TEXT("Anyone there?")));
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_TRUE(HistoryListEnabled(Screen));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());
	// The question bubble only: no answer bubble with a throbber.
	EXPECT_EQ(Screen->ChatList->ListBox->GetChildrenCount(), 1);
	EXPECT_TRUE(ShownMessages().Contains(FString(TEXT("Not linked to the chat server, the question was not sent."))));
	// Cancel and verification without a link are dropped quietly.
	Screen->CancelTask();
	Screen->LinkServerInfo(HAND_SHAKE_SUCCESS, FString());
}

TEST_F(ZARUChatScreen, PanelsSwitchLikeRadioButtonsAndTheListsMinimise)
{
	UUI_ChatMain* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	UCheckBox* Avatar = Cast<UCheckBox>(FAuto::FindIn(Screen->ChatHistoryList, TEXT("CheckVirtualAvatar")));
	UCheckBox* More = Cast<UCheckBox>(FAuto::FindIn(Screen->ChatHistoryList, TEXT("CheckMoreSettings")));
	ASSERT_TRUE(Avatar && More);

	EXPECT_TRUE(FAuto::SetChecked(Avatar, true));
	EXPECT_TRUE(FAuto::IsShown(Screen->VirtualAvatarSetting));
	EXPECT_FALSE(FAuto::IsShown(Screen->MoreSettings));
	EXPECT_TRUE(FAuto::SetChecked(More, true));
	// Checking one box has to clear the other as well as its panel, or a box would stay checked
	// with nothing behind it.
	EXPECT_FALSE(Avatar->IsChecked());
	EXPECT_TRUE(FAuto::IsShown(Screen->MoreSettings));
	EXPECT_FALSE(FAuto::IsShown(Screen->VirtualAvatarSetting));
	EXPECT_TRUE(FAuto::SetChecked(Avatar, true));
	EXPECT_FALSE(More->IsChecked());
	// Unlike real radio buttons, the checked box can be cleared again, which leaves no panel open.
	EXPECT_TRUE(FAuto::SetChecked(Avatar, false));
	EXPECT_FALSE(FAuto::IsShown(Screen->VirtualAvatarSetting));
	EXPECT_FALSE(FAuto::IsShown(Screen->MoreSettings));

	// The local service form opens on the viewport from the more-settings panel.
	EXPECT_TRUE(FAuto::SetChecked(More, true));
	UWidget* LocalService = FAuto::FindIn(Screen->MoreSettings, TEXT("CheckLocalService"));
	EXPECT_TRUE(FAuto::SetChecked(LocalService, true));
	TArray<UUserWidget*> Forms;
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Harness->GetWorld(), Forms, UUI_LocalServiceCommon::StaticClass(), true);
	EXPECT_EQ(Forms.Num(), 1);
	EXPECT_TRUE(FAuto::SetChecked(LocalService, false));
	UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Harness->GetWorld(), Forms, UUI_LocalServiceCommon::StaticClass(), true);
	// Clearing the box does not close the form, and it does not open a second one.
	EXPECT_EQ(Forms.Num(), 1);

	// Minimise and maximise.
	FVector2D Viewport;
	GEngine->GameViewport->GetViewportSize(Viewport);
	const FVector2D Desired = Screen->VirtualAvatar->GetDesiredSize();
	ASSERT_GT(Desired.X, 0);
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(Screen->ChatList, TEXT("MinimizeButton"))));
	EXPECT_FALSE(FAuto::IsShown(Screen->ChatList));
	EXPECT_FALSE(FAuto::IsShown(Screen->ChatHistoryList));
	EXPECT_TRUE(FAuto::IsShown(Screen->MiniChatList));
	// The shift is the viewport size divided by the view's own desired size, per axis. A 1920 x
	// 1080 viewport and a 960 x 540 view would give (2, 2).
	EXPECT_EQ(Screen->VirtualAvatar->GetRenderTranslation(), FVector2D(Viewport.X / Desired.X, Viewport.Y / Desired.Y));
	EXPECT_TRUE(FAuto::Click(FAuto::FindIn(Screen->MiniChatList, TEXT("MaximizeButton"))));
	EXPECT_TRUE(FAuto::IsShown(Screen->ChatList));
	EXPECT_TRUE(FAuto::IsShown(Screen->ChatHistoryList));
	EXPECT_FALSE(FAuto::IsShown(Screen->MiniChatList));
	EXPECT_EQ(Screen->VirtualAvatar->GetRenderTranslation(), FVector2D(800, 0));

	// A view without a size is not sent to infinity.
	Screen->VirtualAvatar->VeskSetDesiredSize(FVector2D(0, 0));
	// The handler is called directly, with a desired size of zero. A plain division would give an
	// infinite shift, and zero is expected in its place.
	Screen->OnMinimizeClicked();
	EXPECT_EQ(Screen->VirtualAvatar->GetRenderTranslation(), FVector2D(0, 0));
}

TEST_F(ZARUChatScreen, DestructSavesTheSettingsClosesTheLocalLinkAndUnbindsTheScreen)
{
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	ASSERT_TRUE(LinkLocalServer(Screen));
	// A shared pointer of the test's own keeps the session manager alive after the screen is gone,
	// so its link can still be asked about.
	const TSharedPtr<FMirevoSessionManage> Manage = Screen->GetSessionManage();
	UZARUSettings* Settings = GetZARUSettings();
	Settings->Teller = TEXT("xiaoyun");
	// The old file is deleted first, so a settings file found later can only have been written by
	// the closing screen.
	IFileManager::Get().Delete(*UZARUSettings::GetSettingsFilename());
	// The lip-sync service's guest token is fetched anew.
	httplib::Server Lipsync;
	// Counted on the HTTP server's thread and read on the test's, hence atomic.
	std::atomic<int> TokenRequests{0};
	Lipsync.Post("/dh/api/v1/guest-token", [&](const httplib::Request&, httplib::Response& Response) {
		++TokenRequests;
		Response.set_content(R"({"token":"guest-after-close"})", "application/json");
	});
	const int LipsyncPort = Lipsync.bind_to_any_port("127.0.0.1");
	std::thread LipsyncThread([&] { Lipsync.listen_after_bind(); });
	// Replaces the dead address from SetUp. It has to be set before the screen is removed, as that
	// is when the token is renewed.
	setenv("VESK_ATL_URL", ("http://127.0.0.1:" + std::to_string(LipsyncPort) + "/").c_str(), 1);

	Screen->RemoveFromParent();
	// Renewed in the background: the close returns before the answer, which arrives with the frames.
	UVeskAudioToLipsyncSetting* LipsyncSettings = GetMutableDefault<UVeskAudioToLipsyncSetting>();
	// No frame has run since the removal, so an empty token shows that the old one was dropped and
	// that closing did not wait for the reply.
	EXPECT_TRUE(LipsyncSettings->Token.IsEmpty());
	EXPECT_TRUE(PumpUntil([&] { return LipsyncSettings->Token == TEXT("guest-after-close"); }));
	Lipsync.stop();
	LipsyncThread.join();
	EXPECT_EQ(TokenRequests.load(), 1);
	// The settings are the class's default object and last as long as the process, so the token is
	// cleared for later tests.
	LipsyncSettings->Token.Empty();
	// The settings file holds the settings as they were.
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *UZARUSettings::GetSettingsFilename()));
	EXPECT_TRUE(Text.Contains(TEXT("Teller=xiaoyun")));
	Settings->Teller = TEXT("zhimiao_emo");
	// The local link goes.
	EXPECT_FALSE(Manage->IsLinked());
	// Messages of the chat link reach the screen no more.
	ChatServer().Send(8, 1, [](FVeskIOStream& S) { S << FString(TEXT("late")); });
	Frames(30);
	// A screen that was still bound would have added the late text to the slot as a line, as
	// message 8 does in the notices test.
	EXPECT_TRUE(Lines().IsEmpty());
}

// The local server is started at construct and linked 2.0 s later; a screen
// that closes before that leaves no server running.
TEST_F(ZARUChatScreen, ClosingBeforeTheLocalLinkJoinedEndsTheStartedServer)
{
	UUI_ChatMain* Screen = ShowScreen();
	ASSERT_NE(Screen, nullptr);
	const TSharedPtr<FMirevoSessionManage> Manage = Screen->GetSessionManage();
	const std::filesystem::path Target = std::filesystem::path(TCHAR_TO_UTF8(*Project.Get())) / "Binaries/Linux/MirevoLocalServer";
	std::filesystem::create_directories(Target.parent_path());
	std::filesystem::copy_file(VESK_LOCAL_SERVER_PATH, Target, std::filesystem::copy_options::overwrite_existing);
	// Undoes the empty path that ShowScreen set, so this test alone starts a real server process.
	Manage->ServerPath = UTF8_TO_TCHAR(Target.c_str());
	Frames(1);
	ASSERT_TRUE(Manage->ServerProcess.IsValid());
	// A copy of the handle, because the process must still be examined after the session manager
	// has let go of its own.
	FProcHandle Process = Manage->ServerProcess;
	ASSERT_TRUE(FPlatformProcess::IsProcRunning(Process));

	Screen->RemoveFromParent();
	// The local variable hides the member, so this-> is needed. Clearing the member keeps TearDown
	// from removing the screen a second time.
	this->Screen = nullptr;
	// Asked right after the removal, with no frame between: closing has to end the process itself
	// and not leave it to a later tick.
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Process));
}

// Every picture download counts toward its own answer, whether a picture came
// of it or not; an earlier answer's late picture goes into its own bubble and
// its own slot, after a newer question started in another slot.
TEST_F(ZARUChatScreen, ImageAnswersAreCountedStoredAndShownPerAnswer)
{
	FPictureServer Pictures;
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);

	// No URL at all: nothing to wait for.
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("Nothing")));
	UUI_Chat* Empty = Screen->CurrentAnswer.Get();
	ASSERT_NE(Empty, nullptr);
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 200, ImageAnswerJson({}), 1);
	EXPECT_FALSE(FAuto::IsShown(Empty->ProgressWaiting));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());

	const FString FirstSlot = GameState->CurrentSlotName;
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("Two foxes")));
	UUI_Chat* First = Screen->CurrentAnswer.Get();
	ASSERT_NE(First, nullptr);
	// A free port on which nothing listens, so the download fails to connect and gets no status at
	// all, unlike "/refused", which answers with 400.
	const FString Refused = FString::Printf(TEXT("http://127.0.0.1:%d/gone"), FreeLoopbackPort());
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 200,
		ImageAnswerJson({Pictures.Url(TEXT("/pic/3")), Pictures.Url(TEXT("/broken")), Refused, Pictures.Url(TEXT("/refused")), Pictures.Url(TEXT("/held/5"))}), 1);
	// The screen is ready as soon as message 6 is handled; it does not wait for the downloads.
	// That is what makes it possible to ask again while pictures of an earlier answer are still on
	// their way.
	EXPECT_TRUE(Screen->IsReadyToSend());
	// Four of five end; the held one keeps the answer open.
	ASSERT_TRUE(PumpUntil([&] { return First->ImageList->GetChildrenCount() == 1 && GameState->GetSaveData(FirstSlot)->ChatDatas.Num() >= 4; }));
	Frames(10);

	// A new conversation and a new picture question while the first still waits.
	ASSERT_FALSE(GameState->AddSaveSlot().IsEmpty());
	// The new slot is the current one from here on. The first answer must nevertheless keep
	// writing to the slot it was asked in.
	const FString SecondSlot = GameState->CurrentSlotName;
	ASSERT_NE(SecondSlot, FirstSlot);
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("One owl")));
	UUI_Chat* Second = Screen->CurrentAnswer.Get();
	ASSERT_NE(Second, nullptr);
	ASSERT_NE(Second, First);
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 200, ImageAnswerJson({Pictures.Url(TEXT("/pic/1"))}), 1);
	ASSERT_TRUE(PumpUntil([&] { return GameState->GetSaveData(SecondSlot)->ChatDatas.Num() == 2; }));
	EXPECT_EQ(Second->ImageList->GetChildrenCount(), 1);
	EXPECT_FALSE(FAuto::IsShown(Second->ProgressWaiting));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());
	EXPECT_EQ(GameState->GetSaveData(SecondSlot)->ChatDatas[1].TexturesPaths.Num(), 1);

	// The held picture of the first answer arrives now.
	Pictures.Release();
	const TArray<FChatSaveData>& FirstLines = GameState->GetSaveData(FirstSlot)->ChatDatas;
	// The fifth line holds the pictures and is written once the last of the five downloads has
	// ended, so the pictures of one answer share a line.
	ASSERT_TRUE(PumpUntil([&] { return FirstLines.Num() == 5; }));
	EXPECT_EQ(First->ImageList->GetChildrenCount(), 2);
	EXPECT_EQ(Second->ImageList->GetChildrenCount(), 1);
	EXPECT_FALSE(FAuto::IsShown(First->ProgressWaiting));
	EXPECT_EQ(GameState->GetSaveData(SecondSlot)->ChatDatas.Num(), 2);
	// Question "Nothing", question "Two foxes", the not-connected and the
	// status-400 lines in either order, then the line with both pictures.
	EXPECT_EQ(FirstLines[1].InContent, FString(TEXT("Two foxes")));
	// The two failures come from separate downloads and may end in either order, so they are
	// sorted before the comparison.
	TArray<FString> Errors = {FirstLines[2].InContent, FirstLines[3].InContent};
	Errors.Sort();
	EXPECT_EQ(Errors, TArray<FString>({TEXT("Error."), TEXT("Request error. Please check whether the json is correct.")}));
	const FChatSaveData& PictureLine = FirstLines.Last();
	EXPECT_EQ(PictureLine.ID, 2);
	ASSERT_EQ(PictureLine.TexturesPaths.Num(), 2);
	// Saved lines keep picture paths relative to the project's saved folder, so the folder is put
	// in front to open the files.
	const FString Saved = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir());
	for (const FString& Path : PictureLine.TexturesPaths)
	{
		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *(Saved + Path))) << TCHAR_TO_UTF8(*Path);
		ASSERT_GT(Bytes.Num(), 8);
		EXPECT_EQ(Bytes[1], 'P');
		EXPECT_EQ(Bytes[2], 'N');
		EXPECT_EQ(Bytes[3], 'G');
	}
	// The two pictures are those of "/pic/3" and "/held/5", in arrival order.
	TArray<int32> Sides = {PictureLine.Textures[0]->GetSizeX(), PictureLine.Textures[1]->GetSizeX()};
	Sides.Sort();
	// "/pic/3" is 4 pixels wide and "/held/5" is 6. Finding both widths shows that the line has
	// the right pictures and not one of them twice.
	EXPECT_EQ(Sides, TArray<int32>({4, 6}));
	// The status-400 download gave a bubble of its own.
	bool bRefusedBubble = false;
	for (int32 i = 0; i < Screen->ChatList->ListBox->GetChildrenCount(); ++i)
	{
		const UUI_Chat* Bubble = Cast<UUI_Chat>(Screen->ChatList->ListBox->GetChildAt(i));
		if (Bubble && Bubble->GetContentString() == TEXT("Request error. Please check whether the json is correct."))
		{
			bRefusedBubble = true;
			// It shows an error and waits for nothing.
			EXPECT_FALSE(FAuto::IsShown(Bubble->ProgressWaiting));
		}
	}
	EXPECT_TRUE(bRefusedBubble);
	// Nothing may be left in the pending list once an answer is complete, even when some of its
	// downloads failed.
	EXPECT_TRUE(Screen->ImageAnswers.PendingTextures.IsEmpty());

	// An address the download cannot even start (no web address) failed
	// without any response: "Error." in the bubble and the slot.
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("A file")));
	UUI_Chat* Third = Screen->CurrentAnswer.Get();
	ASSERT_NE(Third, nullptr);
	// Taken after Ask, so the question is already counted and the one line still to come is the
	// error.
	const int32 Before = GameState->GetSaveData(SecondSlot)->ChatDatas.Num();
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 200, ImageAnswerJson({TEXT("file:///etc/hostname")}), 1);
	ASSERT_TRUE(PumpUntil([&] { return GameState->GetSaveData(SecondSlot)->ChatDatas.Num() == Before + 1; }));
	EXPECT_EQ(GameState->GetSaveData(SecondSlot)->ChatDatas.Last().InContent, FString(TEXT("Error.")));
	EXPECT_EQ(Third->GetContentString(), TEXT("Error."));
	EXPECT_FALSE(FAuto::IsShown(Third->ProgressWaiting));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());
	EXPECT_TRUE(Screen->IsReadyToSend());
}

// A late picture of an earlier answer leaves the history list as the newer
// request wants it: disabled while that request runs.
TEST_F(ZARUChatScreen, ALatePictureReenablesTheHistoryListOnlyWhenNoNewerRequestRuns)
{
	FPictureServer Pictures;
	UUI_ChatMain* Screen = ShowLinkedScreen();
	ASSERT_NE(Screen, nullptr);
	ASSERT_TRUE(Ask(Screen, TEXT("/Image:"), TEXT("A held fox")));
	UUI_Chat* Picture = Screen->CurrentAnswer.Get();
	ASSERT_NE(Picture, nullptr);
	FinishAnswer(EZARUCommand::ZARU_IMAGEENGINE, 200, ImageAnswerJson({Pictures.Url(TEXT("/held/4"))}), 1);
	// The request itself is over although its picture is held, so the chat question below is
	// accepted.
	EXPECT_TRUE(Screen->IsReadyToSend());

	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Still there?")));
	EXPECT_FALSE(HistoryListEnabled(Screen));
	Pictures.Release();
	ASSERT_TRUE(PumpUntil([&] { return Picture->ImageList->GetChildrenCount() == 1; }));
	// The picture's arrival ends the first answer, which would normally enable the list. It must
	// not do so while the chat question is still unanswered.
	EXPECT_FALSE(HistoryListEnabled(Screen)) << "the newer request still runs";

	FinishAnswer(EZARUCommand::ZARU_CHAT, 200, TEXT("Yes."), 1);
	EXPECT_TRUE(HistoryListEnabled(Screen));
}

namespace
{
	// The client after a real login at the local cloud's account server,
	// in the hall with the chat screen the hall's level script puts on.
	class ZARUChatLink : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The services refer to each other by name: the account server hands out the chat
			// server, which in turn uses the chat and the speech service.
			const nlohmann::json Config = {{"services",
				{{"chat", {{"kind", "chat"}}}, {"speech", {{"kind", "speech"}}},
					{"chatserver", {{"kind", "chat_server"}, {"chat_service", "chat"}, {"speech_service", "speech"}}},
					{"account", {{"kind", "account_server"}, {"users_file", std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/Users.json"}, {"chat_server", "chatserver"}}}}}};
			ASSERT_TRUE(Cloud.Start(Config.dump())) << Cloud.Error();
			// The port is known only once the cloud runs, and the client reads this file, so it is
			// written between the start of the cloud and the start of the engine.
			Project.WriteFile(TEXT("VeskNetConfig.ini"), "URL=127.0.0.1\r\nPort=" + std::to_string(Cloud.Port("account")) + "\r\n");
			ZARUAccountFile::SetSecretFolderForTesting(Project.Get() + TEXT("Secret"));
			setenv("VESK_ATL_URL", TCHAR_TO_UTF8(*FString::Printf(TEXT("http://127.0.0.1:%d/"), FreeLoopbackPort())), 1);
			// No map is given here, so the client begins at its normal start with the login
			// screen, and the hall is reached by logging in.
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get());
			ASSERT_TRUE(Harness->Start());
			Instance = Cast<UZARUGameInstance>(Harness->GetGameInstance());
			ASSERT_NE(Instance, nullptr);
		}
		void TearDown() override
		{
			Harness.Reset();
			FVeskThreadManage::Destroy();
			ZARUAccountFile::SetSecretFolderForTesting(FString());
			unsetenv("VESK_ATL_URL");
		}

		UUI_ChatMain* FindScreen() const
		{
			TArray<UUserWidget*> Found;
			UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Harness->GetWorld(), Found, UUI_ChatMain::StaticClass(), true);
			return Found.Num() > 0 ? Cast<UUI_ChatMain>(Found[0]) : nullptr;
		}
		bool Run(TFunctionRef<bool()> Done) { return Harness->RunUntil(Done, 1.0f / 30.0f, 100000, 60.0); }

		// Waits for the link widget to go before typing, then for the hall map and its chat screen
		// together. The condition asks for the map name first, so the search runs only in the
		// right world. Returns null if either wait fails.
		UUI_ChatMain* LogInAndEnterTheHall()
		{
			if (!Run([] { return !FAuto::IsShown(TEXT("UI_LoginMain/UI_LinkWidget")); }))
			{
				return nullptr;
			}
			FAuto::TypeText(TEXT("UI_LoginMain/Account"), TEXT("demo"));
			FAuto::TypeText(TEXT("UI_LoginMain/Password"), TEXT("vesk-demo-2026"));
			FAuto::Click(TEXT("UI_LoginMain/SignInButton"));
			UUI_ChatMain* Found = nullptr;
			Run([&] {
				Found = Harness->GetWorld()->GetMapName() == TEXT("HallMap") ? FindScreen() : nullptr;
				return Found != nullptr;
			});
			if (Found)
			{
				// No local server program in the test project.
				Found->GetSessionManage()->ServerPath.Empty();
			}
			return Found;
		}

		// The cloud's records keep the message number as text in "path" and the raw bytes as
		// Base64. This gives the first message with that number, or an empty array if there is
		// none.
		TArray<uint8> RecordedBytes(const std::string& Number) const
		{
			for (const nlohmann::json& Record : Cloud.Records("chatserver"))
			{
				if (Record.value("path", std::string()) == Number)
				{
					TArray<uint8> Bytes;
					FBase64::Decode(UTF8_TO_TCHAR(Record.value("body_base64", std::string()).c_str()), Bytes);
					return Bytes;
				}
			}
			return TArray<uint8>();
		}
		int32 RecordCount(const std::string& Number) const
		{
			int32 N = 0;
			for (const nlohmann::json& Record : Cloud.Records("chatserver"))
			{
				N += Record.value("path", std::string()) == Number;
			}
			return N;
		}

		// Uses the real controls, where the other fixture's Ask calls the screen directly. The
		// button is clicked only if the command was selected and the text was typed.
		bool AskThroughTheList(UUI_ChatMain* Screen, const FString& Command, const FString& Question)
		{
			return FAuto::SelectOption(FAuto::FindIn(Screen->ChatList, TEXT("CommandType")), Command) && FAuto::TypeText(FAuto::FindIn(Screen->ChatList, TEXT("TextInput")), Question) &&
				FAuto::Click(FAuto::FindIn(Screen->ChatList, TEXT("SendButton")));
		}

		// The first member, so it is destroyed last and its servers outlive the client that is
		// linked to them.
		LocalCloud::FLocalCloudProcess Cloud;
		FSessionTestProject Project;
		FVeskLogCapture Log;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UZARUGameInstance* Instance = nullptr;
	};
}

TEST_F(ZARUChatLink, LoggedInScreenVerifiesGetsTheKeysAnswersTextAndPicturesAndSurvivesADroppedLink)
{
	UUI_ChatMain* Screen = LogInAndEnterTheHall();
	ASSERT_NE(Screen, nullptr);
	// The configuration names just the account server's port. The chat server's port can have
	// reached the link record only through the login answer.
	EXPECT_EQ(Instance->GetLinkRecord().GateAddress.Port, (uint32)Cloud.Port("chatserver"));

	// 9 with the user record of the login answer, byte for byte.
	ASSERT_TRUE(Run([&] { return RecordCount("9") == 1; }));
	const FServerUserData& User = Instance->GetUserData();
	ASSERT_FALSE(User.CRC.IsEmpty());
	EXPECT_EQ(RecordedBytes("9"), FWireBytes::Head(9, Screen->GetRemoteChannelID(), 2).Int32(User.UserID).String(User.CRC).Bytes);
	// 10: the speech credentials reach the session manager.
	ASSERT_TRUE(Run([&] { return !Screen->GetSessionManage()->Token.IsEmpty(); }));
	EXPECT_EQ(Screen->GetSessionManage()->AppKey, FString(TEXT("localcloud-appkey")));

	// A "/Chat:" question answered in pieces and in full.
	AZARUGameStateBase* GameState = Harness->GetWorld()->GetGameState<AZARUGameStateBase>();
	ASSERT_NE(GameState, nullptr);
	ASSERT_TRUE(AskThroughTheList(Screen, TEXT("/Chat:"), TEXT("What is a fox?")));
	EXPECT_FALSE(Screen->IsReadyToSend());
	UUI_Chat* Bubble = Screen->CurrentAnswer.Get();
	ASSERT_NE(Bubble, nullptr);
	ASSERT_TRUE(Run([&] { return Screen->IsReadyToSend(); }));
	// The chat service's own answer to the body the chat server passed on.
	ASSERT_EQ(RecordCount("4"), 1);
	std::string Body;
	for (const nlohmann::json& Record : Cloud.Records("chatserver"))
	{
		Body = Record.value("path", std::string()) == "4" ? Record.value("body", std::string()) : Body;
	}
	// The recorded body is sent to the chat service again with streaming turned off, which yields
	// the whole answer in one JSON object. It must equal what the bubble collected from the
	// pieces, which relies on the service giving the same answer to the same prompt.
	nlohmann::json Plain = nlohmann::json::parse(Body);
	Plain["stream"] = false;
	httplib::Client Service("127.0.0.1", Cloud.Port("chat"));
	const httplib::Headers Key = {{"Authorization", "Bearer sk-localcloud"}};
	const httplib::Result Direct = Service.Post("/v1/completions", Key, Plain.dump(), "application/json");
	ASSERT_TRUE(Direct && Direct->status == 200);
	const FString Expected = UTF8_TO_TCHAR(nlohmann::json::parse(Direct->body)["choices"][0]["text"].get<std::string>().c_str());
	// Guards the comparisons that follow: two empty texts would be equal and prove nothing.
	EXPECT_FALSE(Expected.TrimStartAndEnd().IsEmpty());
	EXPECT_EQ(Bubble->GetContentString(), Expected);
	// A reference, so the lines added by the later questions of this test show up in it.
	const TArray<FChatSaveData>& Lines = GameState->GetCurrentSaveData()->ChatDatas;
	ASSERT_EQ(Lines.Num(), 2);
	EXPECT_EQ(Lines[0].InContent, FString(TEXT("What is a fox?")));
	EXPECT_EQ(Lines[1].InContent, Expected);
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());

	// An image question: the chat service's two pictures are shown and kept as PNG files.
	ASSERT_TRUE(AskThroughTheList(Screen, TEXT("/Image:"), TEXT("A lighthouse")));
	UUI_Chat* Pictures = Screen->CurrentAnswer.Get();
	ASSERT_NE(Pictures, nullptr);
	// The screen is ready before the pictures are loaded, so the wait also asks for the fourth
	// line, which is written when both have arrived.
	ASSERT_TRUE(Run([&] { return Screen->IsReadyToSend() && Lines.Num() == 4; }));
	EXPECT_EQ(Pictures->ImageList->GetChildrenCount(), 2);
	EXPECT_FALSE(FAuto::IsShown(Pictures->ProgressWaiting));
	EXPECT_FALSE(Screen->CurrentAnswer.IsValid());
	EXPECT_EQ(Lines[2].InContent, FString(TEXT("A lighthouse")));
	ASSERT_EQ(Lines[3].TexturesPaths.Num(), 2);
	for (const FString& Path : Lines[3].TexturesPaths)
	{
		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()) + Path))) << TCHAR_TO_UTF8(*Path);
		ASSERT_GT(Bytes.Num(), 8);
		EXPECT_EQ(Bytes[0], 0x89);
		EXPECT_EQ(Bytes[1], 'P');
		// The settings' size, 256 x 256 by default.
		EXPECT_EQ(Lines[3].Textures[0]->GetSizeX(), 256);
	}

	// The chat server drops the link on the next question.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "chatserver", "method": "NET", "path": "4", "action": "refuse"}])"));
	ASSERT_TRUE(AskThroughTheList(Screen, TEXT("/Chat:"), TEXT("Still there?")));
	// Kept while the question is still open, to check that the bubble of the lost request gets a
	// text and stops waiting.
	UUI_Chat* Waiting = Screen->CurrentAnswer.Get();
	ASSERT_NE(Waiting, nullptr);
	ASSERT_TRUE(Run([&] { return Screen->IsReadyToSend(); }));
	EXPECT_EQ(Waiting->GetContentString(), FString(TEXT("The link to the chat server was lost.")));
	EXPECT_FALSE(FAuto::IsShown(Waiting->ProgressWaiting));
	EXPECT_TRUE(ShownIn(Log).Contains(FString(TEXT("The link to the chat server was lost."))));
	EXPECT_EQ(Lines.Last().InContent, FString(TEXT("The link to the chat server was lost.")));
	// Still usable: a question now is refused with its reason and leaves the screen ready.
	ASSERT_TRUE(AskThroughTheList(Screen, TEXT("/Chat:"), TEXT("Hello?")));
	// No frame has run since the question before, so the screen has had no chance to link again
	// and must refuse straight away.
	EXPECT_TRUE(Screen->IsReadyToSend());
	EXPECT_TRUE(ShownIn(Log).Contains(FString(TEXT("Not linked to the chat server, the question was not sent."))));
}

// The mobile layout binds the same parts and behaves as the PC one.
TEST_F(ZARUChatScreen, TheMobileLayoutBindsItsPartsAndVerifiesTheUser)
{
	UClass* Class = LoadClass<UUI_ChatMain>(nullptr, TEXT("/Game/UI/Chat/UI_MobileChatMain_BP.UI_MobileChatMain_BP_C"));
	ASSERT_NE(Class, nullptr);
	EXPECT_TRUE(Class->IsChildOf(UUI_MobileChatMain::StaticClass()));
	// Assigned to the fixture's member and not to a local variable, since FinishAnswer and
	// TearDown work on that member. ShowScreen cannot be used, as it loads the PC layout.
	Screen = CreateWidget<UUI_ChatMain>(Harness->GetPlayerController(), Class);
	ASSERT_NE(Screen, nullptr);
	Screen->AddToViewport(0);
	Screen->GetSessionManage()->ServerPath.Empty();
	// A part missing from the layout would leave its pointer null, so each is checked before the
	// exchange below relies on them.
	for (UWidget* Part : {static_cast<UWidget*>(Screen->NetLoading), static_cast<UWidget*>(Screen->ChatList), static_cast<UWidget*>(Screen->ChatHistoryList),
			 static_cast<UWidget*>(Screen->VirtualAvatarSetting), static_cast<UWidget*>(Screen->MoreSettings), static_cast<UWidget*>(Screen->VirtualAvatar),
			 static_cast<UWidget*>(Screen->MiniChatList)})
	{
		EXPECT_NE(Part, nullptr);
	}
	EXPECT_FALSE(FAuto::IsShown(Screen->MiniChatList));
	ASSERT_TRUE(WaitForMessage(ZARURemote::VP_UserVerificationRequests));
	ASSERT_TRUE(Ask(Screen, TEXT("/Chat:"), TEXT("Hi")));
	FinishAnswer(EZARUCommand::ZARU_CHAT, 200, TEXT("Hello."), 1);
	EXPECT_EQ(Lines().Last().InContent, FString(TEXT("Hello.")));
}
