// Requests of the library as they arrive at the local cloud's object storage
// on loopback, and what the caller's delegates are told: every wrapper's
// verb, raw target, headers and body; GET to disk; folder upload; lists;
// status errors; refused starts; cancel; time-outs; handles and the tick.
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "HttpTestSupport.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Serialization/MemoryReader.h"
#include "VeskHTTPFunctionLibrary.h"

#include <filesystem>
#include <memory>
#include <set>

using namespace VeskHttpTest;
using Json = nlohmann::json;

namespace
{
	// Spelled out here and not read from the library, so a change to the library's constants makes
	// the request tests fail. The quotes are part of the header value.
	const std::string Form = "\"application/x-www-form-urlencoded;charset=utf-8\"";
	const std::string Multipart = "\"multipart/form-data;charset=utf-8\"";

	// A private folder under the system's temporary folder.
	struct FTempFolder
	{
		std::filesystem::path Path;
		FTempFolder()
		{
			// mkdtemp replaces the six X characters in place, so it needs a writable string of its
			// own.
			std::string Pattern = (std::filesystem::temp_directory_path() / "VeskHTTPTest-XXXXXX").string();
			Path = mkdtemp(Pattern.data());
		}
		~FTempFolder() { std::filesystem::remove_all(Path); }
		FString Dir() const { return Wide(Path.string()); }
		// Gives "<missing>" for a file that cannot be loaded, which keeps an absent file apart
		// from an empty one, whose text is "".
		std::string Read(const std::string& Name) const
		{
			TArray<uint8> Data;
			return FFileHelper::LoadFileToArray(Data, *Wide((Path / Name).string())) ? Text(Data) : std::string("<missing>");
		}
		void Write(const std::string& Name, const std::string& Content) const
		{
			// Creates the parent first, so a name such as "sub/b.txt" works without further
			// preparation.
			std::filesystem::create_directories((Path / Name).parent_path());
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes(Content), *Wide((Path / Name).string())));
		}
	};

	// Looks the manager up on every call. Tests destroy it and carry on, so a stored reference
	// could dangle.
	FVeskHTTPManage& Manager()
	{
		return *FVeskHTTPManage::Get();
	}

	// Uploads one object and returns after its completion, so a GET that follows finds it. The
	// wait also protects Put, whose lambdas hold its address. The upload leaves a record in the
	// storage's list, which matters to a test that counts records.
	void PutObject(const std::string& Path, const std::string& Content)
	{
		FNativeRecorder Put;
		ASSERT_TRUE(Manager().PutObjectFromBuffer(Put.Delegates(), StorageUrl(Path), Bytes(Content)));
		ASSERT_TRUE(TickUntil([&] { return Put.AllCompletes == 1; }));
		ASSERT_EQ(Put.Completions.at(0).Response.ResponseCode, 200);
	}

	class VeskHTTPRequests : public HttpLibraryTest
	{
	};
}

// Runs one request per table row through a different wrapper, then compares the storage's single
// record with the row. The recorder shows the caller's side, the record what really went over the
// wire.
TEST_F(VeskHTTPRequests, EveryWrapperArrivesWithItsVerbTargetHeadersAndBody)
{
	FTempFolder Temp;
	Temp.Write("local.bin", std::string("\x01\x02local", 7));
	// A named array declared before the table, because FMemoryReader refers to the bytes it is
	// given and does not copy them.
	const TArray<uint8> StreamBytes = Bytes("from the stream");
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("X-Vesk"), TEXT("one"));
	Headers.Add(TEXT("Content-Type"), TEXT("text/plain; charset=utf-8"));

	struct FCase
	{
		const char* What;
		// A function and not a finished call, so the request starts only after the records are
		// cleared and a fresh recorder is bound.
		std::function<bool(const FVeskHttpNativeDelegates&)> Start;
		const char* Method;
		std::string Target;
		std::string ContentType;
		// A std::string, since the two-byte body "\0\xff" starts with a zero that would end a C
		// string at length 0.
		std::string Body;
	};
	// POST parameters travel in the query and are encoded there: "k=v w&n=1" arrives as
	// "?k=v%20w&n=1" with no body. The plain GET, DELETE and POST wrappers send the form type and
	// the uploads the multipart type, while custom requests send just the headers of their map.
	// Verb 7 has no mapping and goes out as POST.
	const FCase Cases[] = {
		{"GET to memory", [](auto& D) { return Manager().GetObjectToMemory(D, StorageUrl("/bucket/a b\xC3\xA9.txt")); }, "GET", "/bucket/a%20b%C3%A9.txt", Form, ""},
		{"DELETE", [](auto& D) { return Manager().DeleteObject(D, StorageUrl("/bucket/gone")); }, "DELETE", "/bucket/gone", Form, ""},
		{"POST with parameters", [](auto& D) { return Manager().PostRequest(StorageUrl("/bucket/post"), TEXT("k=v w&n=1"), D); }, "POST", "/bucket/post?k=v%20w&n=1", Form, ""},
		{"POST with no parameters keeps its lone ?", [](auto& D) { return Manager().PostRequest(StorageUrl("/bucket/post"), TEXT(""), D); }, "POST", "/bucket/post?", Form, ""},
		{"PUT of a text", [](auto& D) { return Manager().PutObjectFromString(D, StorageUrl("/bucket/s.txt"), TEXT("h\u00e9")); }, "PUT", "/bucket/s.txt", Multipart, "h\xC3\xA9"},
		{"PUT of bytes", [](auto& D) { return Manager().PutObjectFromBuffer(D, StorageUrl("/bucket/b.bin"), Bytes(std::string("\0\xff", 2))); }, "PUT", "/bucket/b.bin", Multipart, std::string("\0\xff", 2)},
		{"PUT of a stream", [&](auto& D) { return Manager().PutObjectFromStream(D, StorageUrl("/bucket/st.bin"), MakeShared<FMemoryReader, ESPMode::ThreadSafe>(StreamBytes)); }, "PUT", "/bucket/st.bin", Multipart, "from the stream"},
		{"PUT of a file", [&](auto& D) { return Manager().PutObjectFromLocal(D, StorageUrl("/bucket/f.bin"), Temp.Dir() / TEXT("local.bin")); }, "PUT", "/bucket/f.bin", Multipart, std::string("\x01\x02local", 7)},
		{"POST of a file", [&](auto& D) { return Manager().PostObjectFromLocal(D, StorageUrl("/bucket/p.bin"), Temp.Dir() / TEXT("local.bin")); }, "POST", "/bucket/p.bin", Multipart, std::string("\x01\x02local", 7)},
		{"custom text, verb 0, its own Content-Type unchanged", [&](auto& D) { return Manager().RequestByConentString(EVeskHTTPVerbType::VESK_POST, StorageUrl("/bucket/c1"), Headers, TEXT("text"), D); }, "POST", "/bucket/c1", "text/plain; charset=utf-8", "text"},
		{"custom bytes, verb above 3, no header map", [](auto& D) { return Manager().RequestByConentByte(static_cast<EVeskHTTPVerbType>(7), StorageUrl("/bucket/c2"), {}, Bytes("xyz"), D); }, "POST", "/bucket/c2", "<absent>", "xyz"},
		{"custom bytes, DELETE", [](auto& D) { return Manager().RequestByConentByte(EVeskHTTPVerbType::VESK_DELETE, StorageUrl("/bucket/c3"), {}, {}, D); }, "DELETE", "/bucket/c3", "<absent>", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Drops the previous row's request, so exactly one record is expected and Records[0]
		// belongs to this row.
		ASSERT_TRUE(Cloud().ClearRecords());
		FNativeRecorder Recorder;
		ASSERT_TRUE(Case.Start(Recorder.Delegates()));
		ASSERT_TRUE(TickUntil([&] { return Recorder.AllCompletes == 1; }));
		ASSERT_EQ(Recorder.Completions.size(), 1u);
		EXPECT_TRUE(Recorder.Completions[0].bConnected);
		EXPECT_EQ(Utf8(Recorder.Completions[0].Request.Verb), Case.Method);
		const Json Records = StorageRecords();
		ASSERT_EQ(Records.size(), 1u);
		EXPECT_EQ(Records[0]["method"], Case.Method);
		EXPECT_EQ(Records[0]["target"], Case.Target);
		EXPECT_EQ(RecordedHeader(Records[0], "Content-Type"), Case.ContentType);
		EXPECT_EQ(Records[0]["body_size"], Case.Body.size());
		// A record may come without its body; the size above is compared in either case.
		if (Records[0].contains("body"))
		{
			EXPECT_EQ(Records[0]["body"], Case.Body);
		}
		// rfind with position 0 tests for a prefix. The "custom text" row is the only one that
		// passes the header map.
		if (std::string(Case.What).rfind("custom text", 0) == 0)
		{
			EXPECT_EQ(RecordedHeader(Records[0], "X-Vesk"), "one");
		}
		// Only the headers the wrapper set, besides what any HTTP/1.1 client sends.
		for (const auto& Pair : Records[0]["headers"])
		{
			// These names are compared with case, unlike in RecordedHeader, so a client that
			// spells a header differently fails here.
			const std::string Name = Pair[0];
			EXPECT_TRUE(Name == "Host" || Name == "Accept" || Name == "Content-Length" || Name == "Content-Type" || Name == "X-Vesk" || Name == "Accept-Encoding") << Name;
		}
	}
}

// Covers four downloads to disk: a plain name, a name that needs decoding, a name that points out
// of the folder, and a partial answer.
TEST_F(VeskHTTPRequests, GetToLocalWritesTheBodyBeforeTheDelegatesAndOnlyInsideItsFolder)
{
	PutObject("/bucket/a.bin", "body of a");
	PutObject("/bucket/x y.bin", "body of x y");
	FTempFolder Temp;

	FNativeRecorder Recorder;
	std::string SeenAtComplete;
	// Reads the file from inside the callback. A look after TickUntil would find the file even if
	// it had been written after the delegate ran.
	Recorder.OnComplete = [&](const FCompletion&) { SeenAtComplete = Temp.Read("a.bin"); };
	// The query is sent with the request but is no part of the file name, so the body lands in
	// "a.bin".
	ASSERT_TRUE(Manager().GetObjectToLocal(Recorder.Delegates(), StorageUrl("/bucket/a.bin?sign=1"), Temp.Dir()));
	ASSERT_TRUE(TickUntil([&] { return Recorder.AllCompletes == 1; }));
	EXPECT_EQ(SeenAtComplete, "body of a");
	EXPECT_EQ(Recorder.Events.back(), "all");
	// Header and progress events may come earlier in the list, so only the last two entries are
	// pinned down.
	EXPECT_EQ(Recorder.Events[Recorder.Events.size() - 2], "complete 200");

	FNativeRecorder Decoded;
	// The object was stored under "x y.bin" with a plain space. Both spellings give the same
	// target on the wire, and the file on disk gets the decoded name.
	ASSERT_TRUE(Manager().GetObjectToLocal(Decoded.Delegates(), StorageUrl("/bucket/x%20y.bin"), Temp.Dir()));
	ASSERT_TRUE(TickUntil([&] { return Decoded.AllCompletes == 1; }));
	EXPECT_EQ(Temp.Read("x y.bin"), "body of x y");

	// A name that would leave the folder writes nothing anywhere.
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/bucket/*", "action": "status", "status": 200, "body": "escaped"}])"));
	FTempFolder Outside;
	// The target is a folder inside Outside. "..%2Fescaped.txt" decodes to "../escaped.txt", so a
	// file that got out would land in Outside, where the test can see it.
	const FString Inner = Outside.Dir() / TEXT("inner");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Inner));
	FNativeRecorder Escape;
	ASSERT_TRUE(Manager().GetObjectToLocal(Escape.Delegates(), StorageUrl("/bucket/..%2Fescaped.txt"), Inner));
	ASSERT_TRUE(TickUntil([&] { return Escape.AllCompletes == 1; }));
	EXPECT_EQ(Outside.Read("escaped.txt"), "<missing>");
	// Counts the entries of the inner folder, so a file saved there under some other name would be
	// noticed too.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Outside.Path / "inner"), std::filesystem::directory_iterator()), 0);

	// 206 is a success for the delegates but no whole file for the disk.
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/bucket/part.bin", "action": "status", "status": 206, "body": "par"}])"));
	FNativeRecorder Partial;
	ASSERT_TRUE(Manager().GetObjectToLocal(Partial.Delegates(), StorageUrl("/bucket/part.bin"), Temp.Dir()));
	ASSERT_TRUE(TickUntil([&] { return Partial.AllCompletes == 1; }));
	EXPECT_EQ(Partial.Completions.at(0).Response.ResponseCode, 206);
	EXPECT_EQ(Temp.Read("part.bin"), "<missing>");
}

// Checks that a folder upload or a URL list gives one completion per file or URL, but a single
// all-complete at the end.
TEST_F(VeskHTTPRequests, FolderUploadFlattensSubfoldersAndListsCompleteOnce)
{
	FTempFolder Temp;
	Temp.Write("a.txt", "top");
	Temp.Write("sub/b.txt", "deeper");
	FNativeRecorder Upload;
	// Each file goes to the base URL plus its bare name: "sub/b.txt" is sent to "/up/b.txt",
	// without "sub".
	ASSERT_TRUE(Manager().PutObjectsFromLocal(Upload.Delegates(), StorageUrl("/up"), Temp.Dir()));
	ASSERT_TRUE(TickUntil([&] { return Upload.AllCompletes == 1; }));
	EXPECT_EQ(Upload.Completions.size(), 2u);
	// A set, because the uploads may arrive in either order. Each entry joins target and body, so
	// swapped contents would be found.
	std::set<std::string> Targets;
	for (const Json& Record : StorageRecords())
	{
		EXPECT_EQ(Record["method"], "PUT");
		Targets.insert(Record["target"].get<std::string>() + "=" + Record["body"].get<std::string>());
	}
	EXPECT_EQ(Targets, (std::set<std::string>{"/up/a.txt=top", "/up/b.txt=deeper"}));

	ASSERT_TRUE(Cloud().ClearRecords());
	FNativeRecorder Deleted;
	// "/up/none" was never uploaded, yet it counts like the others: three URLs, three completions,
	// three records.
	TArray<FString> Urls = {StorageUrl("/up/a.txt"), StorageUrl("/up/b.txt"), StorageUrl("/up/none")};
	Manager().DeleteObjects(Deleted.Delegates(), Urls);
	ASSERT_TRUE(TickUntil([&] { return Deleted.AllCompletes == 1; }));
	EXPECT_EQ(Deleted.Completions.size(), 3u);
	EXPECT_EQ(Deleted.Events.back(), "all");
	EXPECT_EQ(StorageRecords().size(), 3u);

	// Fetched to disk: two URLs with one last segment write one file, the later body.
	PutObject("/one/same", "first");
	PutObject("/two/same", "second");
	FNativeRecorder Fetched;
	Manager().GetObjectsToLocal(Fetched.Delegates(), {StorageUrl("/one/same"), StorageUrl("/two/same")}, Temp.Dir());
	ASSERT_TRUE(TickUntil([&] { return Fetched.AllCompletes == 1; }));
	const std::string Saved = Temp.Read("same");
	// Both requests run at the same time and either may finish last, so both bodies are accepted;
	// a mixture of the two is not.
	EXPECT_TRUE(Saved == "first" || Saved == "second");
}

// Takes four ways a request can go wrong and checks the code, the connected flag and the log line
// of each, with one completion per request.
TEST_F(VeskHTTPRequests, StatusErrorsAndLostConnectionsReachTheDelegatesOnce)
{
	ASSERT_TRUE(Cloud().SetScript(R"([
		{"service": "storage", "path": "/e/404", "action": "status", "status": 404, "body": "nope"},
		{"service": "storage", "path": "/e/207", "action": "status", "status": 207, "body": "multi"},
		{"service": "storage", "path": "/e/cut", "action": "cut", "body": "0123456789"},
		{"service": "storage", "path": "/e/refuse", "action": "refuse"}])"));
	// One capture spans all cases and its lines add up, so each case looks for a text of its own.
	FVeskLogCapture Log;
	struct FCase
	{
		const char* Path;
		int32 Code;
		bool bConnected;
		const char* Line;
	};
	// The flag tells about the connection and not the status: 404 and 207 are logged as errors but
	// stay connected. The cut answer had already delivered its status, so its code is 200 with the
	// flag false. The refused one never had a response and keeps the default -1.
	const FCase Cases[] = {
		{"/e/404", 404, true, "HTTP error code [404] Msg[nope]."},
		{"/e/207", 207, true, "HTTP error code [207] Msg[multi]."},
		{"/e/cut", 200, false, "HTTP connected failed."},
		{"/e/refuse", -1, false, " Response failed."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		FNativeRecorder Recorder;
		ASSERT_TRUE(Manager().GetObjectToMemory(Recorder.Delegates(), StorageUrl(Case.Path)));
		ASSERT_TRUE(TickUntil([&] { return Recorder.AllCompletes == 1; }));
		ASSERT_EQ(Recorder.Completions.size(), 1u);
		EXPECT_EQ(Recorder.Completions[0].Response.ResponseCode, Case.Code);
		EXPECT_EQ(Recorder.Completions[0].bConnected, Case.bConnected);
		EXPECT_TRUE(Log.Contains(Wide(Case.Line))) << Case.Line;
	}
}

// Follows a list with one bad URL from start to removal, then the cases in which nothing starts at
// all.
TEST_F(VeskHTTPRequests, ARefusedStartInsideAListIsNotCountedAndTheListCompletesOnceAfterTheRest)
{
	PutObject("/r/a", "a");
	PutObject("/r/c", "c");
	FVeskLogCapture Log;
	FNativeRecorder Recorder;
	Manager().GetObjectsToMemory(Recorder.Delegates(), {StorageUrl("/r/a"), TEXT("not-a-url"), StorageUrl("/r/c")});
	// The refused one reported at once, inside the call.
	ASSERT_EQ(Recorder.Completions.size(), 1u);
	EXPECT_FALSE(Recorder.Completions[0].bConnected);
	// The two good URLs are still running, so the early completion of the refused one must not end
	// the list.
	EXPECT_EQ(Recorder.AllCompletes, 0);
	EXPECT_EQ(Log.Count(FName(TEXT("LogVeskHTTP")), ELogVerbosity::Error), 1);
	// The whole list has one handle, not one per URL.
	const FName Handle = Manager().GetHandleByLastExecutionRequest();
	// Ticks while one entry has already completed. The action must stay registered until the other
	// two are done as well.
	Manager().Tick(0.0f);
	EXPECT_TRUE(Manager().Find(Handle).IsValid()) << "dropped while its requests still run";
	ASSERT_TRUE(TickUntil([&] { return Recorder.AllCompletes == 1; }));
	// One refused start and two fetched objects make three completions.
	EXPECT_EQ(Recorder.Completions.size(), 3u);
	EXPECT_FALSE(Log.Contains(TEXT("Request quantity error.")));
	// Further ticks would bring out a second all-complete; they also give the manager its chance
	// to drop the finished action.
	for (int32 I = 0; I < 5; ++I)
	{
		Manager().Tick(0.0f);
	}
	EXPECT_EQ(Recorder.AllCompletes, 1);
	EXPECT_FALSE(Manager().Find(Handle).IsValid());

	// Nothing started: an empty list and a list of refused starts are done at once.
	FNativeRecorder Empty;
	Manager().GetObjectsToMemory(Empty.Delegates(), {});
	EXPECT_EQ(Empty.AllCompletes, 1);
	EXPECT_TRUE(Empty.Completions.empty());
	FNativeRecorder AllRefused;
	// Each refused start reports its own completion, two in total, but the list still reports
	// all-complete once and before the call returns.
	Manager().DeleteObjects(AllRefused.Delegates(), {TEXT("ftp://x/1"), TEXT("")});
	EXPECT_EQ(AllRefused.Completions.size(), 2u);
	EXPECT_EQ(AllRefused.AllCompletes, 1);
	FNativeRecorder EmptyFolder;
	FTempFolder Temp;
	// A folder without files returns false, yet all-complete is still called, so a caller waiting
	// for it is not left hanging.
	EXPECT_FALSE(Manager().PutObjectsFromLocal(EmptyFolder.Delegates(), StorageUrl("/up"), Temp.Dir()));
	EXPECT_EQ(EmptyFolder.AllCompletes, 1);
	Manager().Tick(0.0f);
	// The finished lists need one tick to be dropped; nothing stays registered after it.
	EXPECT_EQ(Manager().GetNumActions(), 0);

	// A single request refused: complete, then all-complete, before the call returns false.
	FNativeRecorder Single;
	EXPECT_FALSE(Manager().GetObjectToMemory(Single.Delegates(), TEXT("no scheme")));
	EXPECT_EQ(Single.Events, (std::vector<std::string>{"complete -1", "all"}));
}

// Cancels a single request by its handle and a list through the general Cancel(), and expects the
// normal completion path for both.
TEST_F(VeskHTTPRequests, CancelEndsRunningRequestsThroughTheirCompletion)
{
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/slow/*", "action": "slow", "body": "abcdefghij", "piece_bytes": 1, "seconds": 0.5}])"));
	FVeskLogCapture Log;
	EXPECT_TRUE(Manager().Cancel()) << "nothing registered";
	// A well-formed handle that was never given out: the call returns false and, unlike a GET
	// through an unknown handle, logs nothing.
	EXPECT_FALSE(Manager().CancelByHandle(FName(TEXT("0123456789ABCDEF0123456789ABCDEF"))));
	EXPECT_FALSE(Log.Contains(TEXT("The handle was not found")));

	FNativeRecorder Single;
	ASSERT_TRUE(Manager().GetObjectToMemory(Single.Delegates(), StorageUrl("/slow/1")));
	// Read before the list starts, because the list then becomes the last executed request.
	const FName SingleHandle = Manager().GetHandleByLastExecutionRequest();
	FNativeRecorder List;
	Manager().GetObjectsToMemory(List.Delegates(), {StorageUrl("/slow/2"), StorageUrl("/slow/3")});
	Manager().Tick(0.0f);
	// Ends the single request alone; Cancel() on the next line names no handle and reaches the
	// list.
	EXPECT_TRUE(Manager().CancelByHandle(SingleHandle));
	EXPECT_TRUE(Manager().Cancel());
	// Cancelling does not replace the completion, so the test keeps ticking until both recorders
	// have their all-complete.
	ASSERT_TRUE(TickUntil([&] { return Single.AllCompletes == 1 && List.AllCompletes == 1; }));
	EXPECT_FALSE(Single.Completions.at(0).bConnected);
	// Each cancelled request of the list reports for itself, two completions for two URLs.
	EXPECT_EQ(List.Completions.size(), 2u);
	EXPECT_TRUE(Log.Contains(TEXT("Cancel Request.")));
}

// Lets requests time out without waiting for real seconds: the platform clock is replaced by one
// that moves only through Advance().
TEST_F(VeskHTTPRequests, RequestsThatNeverFinishTimeOutOnTheClock)
{
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/stall/*", "action": "stall"}])"));
	FVeskFakeClock Clock;
	FPlatformTime::SetClock(&Clock);
	FHttpModule::Get().SetHttpTimeout(5.0f);
	FNativeRecorder List;
	Manager().GetObjectsToMemory(List.Delegates(), {StorageUrl("/stall/1"), StorageUrl("/stall/2")});
	Manager().Tick(0.0f);
	// The fake clock has not moved yet, so the tick above must not time anything out.
	EXPECT_EQ(List.AllCompletes, 0);
	// Six seconds pass at once against a limit of five. TickUntil measures its own bound with
	// steady_clock, which the fake clock does not touch.
	Clock.Advance(6.0);
	// Kept in a variable and asserted only after the restore below. A failing ASSERT returns at
	// once and would leave later tests with the short time-out and a pointer to a clock that is
	// gone.
	const bool bDone = TickUntil([&] { return List.AllCompletes == 1; });
	FHttpModule::Get().SetHttpTimeout(180.0f);
	FPlatformTime::SetClock(nullptr);
	ASSERT_TRUE(bDone);
	ASSERT_EQ(List.Completions.size(), 2u);
	EXPECT_FALSE(List.Completions[0].bConnected);
	// A time-out is reported as Failed, not as Failed_ConnectionError.
	EXPECT_EQ(List.Completions[0].Request.Status, FVeskHttpStarte::Failed);
}

// Follows two handles from creation through lookup to removal, and then uses them once more after
// their actions are gone.
TEST_F(VeskHTTPRequests, HandlesAreGuidNamesFoundInAnyCaseAndDroppedAfterTheTick)
{
	// SetUp destroyed the manager, so this one has not run anything yet and has no last handle.
	EXPECT_TRUE(Manager().GetHandleByLastExecutionRequest().IsNone());
	PutObject("/h/a", "a");
	FNativeRecorder First;
	FNativeRecorder Second;
	ASSERT_TRUE(Manager().GetObjectToMemory(First.Delegates(), StorageUrl("/h/a")));
	const FName FirstHandle = Manager().GetHandleByLastExecutionRequest();
	// The same URL again while the first request is still registered: a handle belongs to the call
	// and not to the address.
	ASSERT_TRUE(Manager().GetObjectToMemory(Second.Delegates(), StorageUrl("/h/a")));
	const FName SecondHandle = Manager().GetHandleByLastExecutionRequest();
	EXPECT_NE(FirstHandle, SecondHandle);
	for (const FName& Handle : {FirstHandle, SecondHandle})
	{
		const std::string Text = Utf8(Handle.ToString());
		// The text of a handle is 32 hex digits in upper case, with no hyphens or braces.
		ASSERT_EQ(Text.size(), 32u);
		EXPECT_EQ(Text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << Text;
	}
	// FName compares without case, so a handle that content has turned to lower case still finds
	// its action.
	EXPECT_TRUE(Manager().Find(FName(*FirstHandle.ToString().ToLower())).IsValid());

	ASSERT_TRUE(TickUntil([&] { return First.AllCompletes == 1 && Second.AllCompletes == 1; }));
	Manager().Tick(0.0f);
	EXPECT_EQ(Manager().GetNumActions(), 0);
	FVeskLogCapture Log;
	// A dropped handle cannot be reused: this call returns false and names the handle in the log,
	// and CancelByHandle and Suspend below return false too.
	EXPECT_FALSE(Manager().GetObjectToMemory(FirstHandle, StorageUrl("/h/a")));
	EXPECT_TRUE(Log.Contains(TEXT("The handle was not found [") + FirstHandle.ToString() + TEXT("]")));
	EXPECT_FALSE(Manager().CancelByHandle(SecondHandle));
	EXPECT_FALSE(Manager().Suspend(SecondHandle));
	// The last handle remains readable after its action is dropped, and the failed call with
	// FirstHandle did not replace it.
	EXPECT_EQ(Manager().GetHandleByLastExecutionRequest(), SecondHandle);
}

// Calls back into the manager from its own delegates, first to register and cancel, then to
// destroy it. Changes to locking, or to how Tick walks its actions, have to keep both working.
TEST_F(VeskHTTPRequests, CallbacksMayRegisterAndShutDownTheManagerFromInsideItsTick)
{
	PutObject("/re/a", "a");
	FNativeRecorder Inner;
	FNativeRecorder Outer;
	Outer.OnComplete = [&](const FCompletion&) {
		// Inside the manager's Tick, under its lock: registration re-enters it.
		EXPECT_TRUE(FVeskHTTPManage::Get()->GetObjectToMemory(Inner.Delegates(), StorageUrl("/re/a")));
		// Hits the request registered one line earlier and also comes while Outer's own action is
		// still completing.
		EXPECT_TRUE(FVeskHTTPManage::Get()->Cancel());
	};
	ASSERT_TRUE(Manager().GetObjectToMemory(Outer.Delegates(), StorageUrl("/re/a")));
	// Inner may end through the cancel, so only its all-complete is awaited and no status code is
	// checked.
	ASSERT_TRUE(TickUntil([&] { return Inner.AllCompletes == 1; }));
	// The Cancel() from inside Outer's completion must not give it a second all-complete.
	EXPECT_EQ(Outer.AllCompletes, 1);

	// Shut down from a callback while another request of the manager still runs.
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/re/slow", "action": "slow", "body": "abc", "seconds": 0.2}])"));
	FNativeRecorder Running;
	ASSERT_TRUE(Manager().GetObjectToMemory(Running.Delegates(), StorageUrl("/re/slow")));
	FNativeRecorder Killer;
	// Destroys the manager while its Tick is still on the call stack, so Tick has to get back out
	// without using what was destroyed.
	Killer.OnComplete = [&](const FCompletion&) { FVeskHTTPManage::Destroy(); };
	ASSERT_TRUE(Manager().GetObjectToMemory(Killer.Delegates(), StorageUrl("/re/a")));
	// Waits for the completion and not for AllCompletes, since the action is destroyed in the
	// middle of reporting.
	ASSERT_TRUE(TickUntil([&] { return !Killer.Completions.empty(); }));
	// Lets the engine's HTTP manager finish what is left, so a late call to Running's delegates
	// would happen before the check.
	FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	EXPECT_TRUE(Running.Completions.empty()) << "no delegate of a destroyed action";
}

// Destroys the manager from outside its Tick, with a single request and a list still running.
TEST_F(VeskHTTPRequests, ShutDownWithRequestsInFlightCallsNoDelegateAfterwards)
{
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/sd/*", "action": "slow", "body": "abcd", "seconds": 0.1}])"));
	FNativeRecorder Single;
	FNativeRecorder List;
	ASSERT_TRUE(Manager().GetObjectToMemory(Single.Delegates(), StorageUrl("/sd/1")));
	Manager().GetObjectsToMemory(List.Delegates(), {StorageUrl("/sd/2"), StorageUrl("/sd/3")});
	Manager().Tick(0.0f);
	FVeskHTTPManage::Destroy();
	FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	// The library's actions are gone, but their engine requests still had to be finished by the
	// flush.
	EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests(), 0);
	// A header may already have been reported by the tick before Destroy(); no other event is
	// accepted.
	EXPECT_TRUE(Single.Events.empty() || Single.Events == std::vector<std::string>{"header Content-Length"});
	EXPECT_TRUE(Single.Completions.empty());
	EXPECT_TRUE(List.Completions.empty());
}

// Separates the two ticks: the library's own, which Pause() holds, and that of the engine's HTTP
// manager, which goes on moving requests.
TEST_F(VeskHTTPRequests, PauseHoldsOnlyTheLibrarysEngineTick)
{
	PutObject("/p/a", "a");
	FNativeRecorder Recorder;
	UVeskHTTPFunctionLibrary::Pause();
	// A paused library still accepts and starts requests.
	ASSERT_TRUE(Manager().GetObjectToMemory(Recorder.Delegates(), StorageUrl("/p/a")));
	// Fifty rounds with a sleep of 1 ms give the loopback answer time to arrive, so an empty list
	// points to the pause and not to a test that looked too early.
	for (int32 I = 0; I < 50; ++I)
	{
		UVeskHTTPFunctionLibrary::Tick(0.0f);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_TRUE(Recorder.Completions.empty()) << "the paused library does not move requests on";
	// The frame loop's tick of the engine HTTP manager still does.
	const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// TickUntil would not do here, because it ticks the library's manager. This loop drives the
	// engine's manager directly, with its own 30 second bound.
	while (Recorder.AllCompletes == 0 && std::chrono::steady_clock::now() < Limit)
	{
		FHttpModule::Get().GetHttpManager().Tick(0.0f);
	}
	ASSERT_EQ(Recorder.AllCompletes, 1);
	// The request is complete but its action still registered: only the library's tick removes it.
	EXPECT_EQ(Manager().GetNumActions(), 1);
	UVeskHTTPFunctionLibrary::Tick(0.0f);
	EXPECT_EQ(Manager().GetNumActions(), 0) << "completed actions are dropped while paused";
	UVeskHTTPFunctionLibrary::Awaken();
	EXPECT_FALSE(Manager().IsPaused());
}
