// The LocalCloud program as a real process on loopback: start-up and ports,
// records, the failure script (from the config and changed at run time), and
// stopping on a signal.
#include "LocalCloudProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

using LocalCloud::FLocalCloudProcess;
using Json = nlohmann::json;

namespace
{
	// Looks the port up at each call, so the cloud must have been started. Each call makes a
	// separate client, which shares no connection with earlier ones.
	httplib::Client ClientOf(const FLocalCloudProcess& Cloud, const std::string& Service)
	{
		httplib::Client Client("127.0.0.1", Cloud.Port(Service));
		Client.set_read_timeout(30, 0);
		return Client;
	}

	std::vector<Json> ReadJsonLines(const std::string& Path)
	{
		std::ifstream File(Path);
		std::vector<Json> Lines;
		// A file that cannot be opened gives an empty list, just as an empty file does. A line
		// that is not valid JSON throws and fails the test.
		for (std::string Line; std::getline(File, Line);)
		{
			Lines.push_back(Json::parse(Line));
		}
		return Lines;
	}

	// Holds a listening socket on a free port of 127.0.0.1.
	struct FTakenPort
	{
		int Socket = socket(AF_INET, SOCK_STREAM, 0);
		int Port = 0;
		FTakenPort()
		{
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			socklen_t Size = sizeof(Address);
			// The port in the zeroed address is 0, so the system picks a free one, on loopback
			// only.
			bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
			listen(Socket, 1);
			// Only the system knows which port it picked; this reads it back, and ntohs turns it
			// from network to host byte order.
			getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size);
			Port = ntohs(Address.sin_port);
		}
		// The port is held exactly as long as the object lives, so its scope decides when others
		// can bind it.
		~FTakenPort() { close(Socket); }
	};

	// GoogleTest builds a new fixture for each test, so every test starts its own process, with no
	// records or script left from another.
	class LocalCloudProcess : public ::testing::Test
	{
	protected:
		// Writing to a connection the other side has closed raises SIGPIPE, which would end the
		// whole test program. Ignored, it becomes an ordinary write error that the client reports.
		static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

		// Script is pasted into the config as raw JSON, so it must be a complete array. The two
		// services spell out different halves of their settings: "echo" gives a port but no kind,
		// "echo2" a kind but no port.
		void StartEcho(const std::string& Script = "[]")
		{
			ASSERT_TRUE(Cloud.Start(R"({"services": {"echo": {"port": 0}, "echo2": {"kind": "echo"}}, "script": )" + Script + "}")) << Cloud.Error();
		}

		FLocalCloudProcess Cloud;
	};
}

TEST_F(LocalCloudProcess, AnnouncesEveryListenerAndEchoesWhatItReceived)
{
	StartEcho();
	std::ifstream PortsFile(Cloud.PortsFile());
	std::stringstream PortsText;
	PortsText << PortsFile.rdbuf();
	const Json Ports = Json::parse(PortsText.str());
	// The config names two services; the third listener is "control", which is there without being
	// asked for.
	ASSERT_EQ(Ports["services"].size(), 3u) << PortsText.str();
	for (const char* Name : {"echo", "echo2", "control"})
	{
		EXPECT_GT(Ports["services"][Name].get<int>(), 0) << Name;
	}
	EXPECT_NE(Cloud.Port("echo"), Cloud.Port("echo2"));

	httplib::Client Client = ClientOf(Cloud, "echo");
	const httplib::Result Answer = Client.Post("/v1/things?a=1&b=two", {{"X-Custom", "yes"}}, "hello body", "text/plain");
	ASSERT_TRUE(Answer);
	EXPECT_EQ(Answer->status, 200);
	const Json Echo = Json::parse(Answer->body);
	EXPECT_EQ(Echo["method"], "POST");
	EXPECT_EQ(Echo["path"], "/v1/things");
	// The target keeps the query string, while the path above ends before the question mark.
	EXPECT_EQ(Echo["target"], "/v1/things?a=1&b=two");
	EXPECT_EQ(Echo["headers"]["X-Custom"], "yes");
	// The client never sent this header, so it must not appear among those received.
	EXPECT_FALSE(Echo["headers"].contains("REMOTE_ADDR"));
	EXPECT_EQ(Echo["body"], "hello body");
}

TEST_F(LocalCloudProcess, RecordsEveryRequestInMemoryAndPerServiceFile)
{
	StartEcho();
	// The explicit length is needed because the first byte is zero, which would otherwise end the
	// string at once.
	const std::string Binary("\x00\xff\xfe\x01", 4);
	ASSERT_TRUE(ClientOf(Cloud, "echo").Post("/text?q=1", "héllo", "text/plain"));
	ASSERT_TRUE(ClientOf(Cloud, "echo2").Put("/bytes", Binary, "application/octet-stream"));
	ASSERT_TRUE(ClientOf(Cloud, "echo").Get("/missing/too"));

	const Json All = Cloud.Records();
	// One numbering runs over all services in order of arrival: 1 is the POST to echo, 2 the PUT
	// to echo2, 3 the GET to echo.
	ASSERT_EQ(All.size(), 3u) << All.dump();
	EXPECT_EQ(All[0]["seq"], 1);
	EXPECT_EQ(All[2]["seq"], 3);

	const Json Echo = Cloud.Records("echo");
	ASSERT_EQ(Echo.size(), 2u);
	EXPECT_EQ(Echo[0]["method"], "POST");
	EXPECT_EQ(Echo[0]["path"], "/text");
	EXPECT_EQ(Echo[0]["query"], "q=1");
	EXPECT_EQ(Echo[0]["body"], "héllo");
	// The size counts bytes, not characters: in UTF-8 the accented letter takes two, so five
	// letters make 6.
	EXPECT_EQ(Echo[0]["body_size"], std::string("héllo").size());
	bool bSawContentType = false;
	// Recorded headers are a list of name and value pairs, not an object as in the echo's answer,
	// so they have to be searched.
	for (const Json& Header : Echo[0]["headers"])
	{
		bSawContentType |= Header[0] == "Content-Type" && Header[1] == "text/plain";
	}
	EXPECT_TRUE(bSawContentType) << Echo[0]["headers"].dump();
	EXPECT_EQ(Echo[1]["path"], "/missing/too");

	const Json Bytes = Cloud.Records("echo2");
	ASSERT_EQ(Bytes.size(), 1u);
	EXPECT_EQ(Bytes[0]["method"], "PUT");
	EXPECT_EQ(Bytes[0]["body_size"], 4);
	// Bytes that are not valid UTF-8 cannot stand in a JSON string and are kept as base64: 00 FF
	// FE gives "AP/+", and the remaining 01 gives "AQ==". Such a record has no "body" key.
	EXPECT_EQ(Bytes[0]["body_base64"], "AP/+AQ==");
	EXPECT_FALSE(Bytes[0].contains("body"));

	// The files hold the same records, one service per file; the control service records nothing.
	const std::vector<Json> EchoFile = ReadJsonLines(Cloud.RecordFolder() + "/echo.jsonl");
	ASSERT_EQ(EchoFile.size(), 2u);
	EXPECT_EQ(EchoFile[0], Echo[0]);
	EXPECT_EQ(EchoFile[1], Echo[1]);
	EXPECT_EQ(ReadJsonLines(Cloud.RecordFolder() + "/echo2.jsonl").size(), 1u);
	EXPECT_TRUE(ReadJsonLines(Cloud.RecordFolder() + "/control.jsonl").empty());

	ASSERT_TRUE(Cloud.ClearRecords());
	EXPECT_TRUE(Cloud.Records().empty());
	// Clearing empties only the records in memory; the file keeps both of its lines.
	EXPECT_EQ(ReadJsonLines(Cloud.RecordFolder() + "/echo.jsonl").size(), 2u);
}

TEST_F(LocalCloudProcess, MultipartUploadsKeepTheirRawBytesAndTheirParts)
{
	StartEcho();
	// The content holds a zero byte, line breaks and a line that looks like a multipart boundary,
	// which a careless parser would cut at. The length is 4 + 2 + 2 + 16 + 2 = 26.
	const std::string Audio("RIFF\x00\x01\r\n--not-a-boundary\r\n", 26);
	const httplib::MultipartFormDataItems Items = {
		{"model", "whisper-1", "", ""},
		{"file", Audio, "audio.wav", "audio/wav"},
	};
	const httplib::Result Answer = ClientOf(Cloud, "echo").Post("/v1/audio/transcriptions", Items);
	ASSERT_TRUE(Answer);
	const Json Echo = Json::parse(Answer->body);
	EXPECT_EQ(Echo["files"]["model"]["content"], "whisper-1");
	EXPECT_EQ(Echo["files"]["file"]["filename"], "audio.wav");
	EXPECT_EQ(Echo["files"]["file"]["content_type"], "audio/wav");
	EXPECT_TRUE(Echo["files"]["file"]["content"].get<std::string>() == Audio);
	EXPECT_TRUE(Echo["headers"]["Content-Type"].get<std::string>().starts_with("multipart/form-data; boundary="));
	// The client did not send this header either, so the echo must not show it.
	EXPECT_FALSE(Echo["headers"].contains("X-LocalCloud-Content-Type"));

	// The record holds the body exactly as sent.
	const Json Records = Cloud.Records("echo");
	ASSERT_EQ(Records.size(), 1u);
	// Everything in this upload is ASCII, control bytes included, so the record has it as "body"
	// and not as base64.
	const std::string Body = Records[0]["body"];
	EXPECT_EQ(Records[0]["body_size"].get<size_t>(), Body.size());
	EXPECT_TRUE(Body.starts_with("--"));
	EXPECT_NE(Body.find("filename=\"audio.wav\""), std::string::npos);
	EXPECT_NE(Body.find(Audio), std::string::npos);
	bool bRecordedType = false;
	for (const Json& Header : Records[0]["headers"])
	{
		bRecordedType |= Header[0] == "Content-Type" && Header[1].get<std::string>().starts_with("multipart/form-data");
	}
	EXPECT_TRUE(bRecordedType) << Records[0]["headers"].dump();
}

TEST_F(LocalCloudProcess, ScriptedFailuresPerServicePathAndMethod)
{
	// From the config: an error status on one path of one service only.
	StartEcho(R"([{"service": "echo", "path": "/fail", "action": "status", "status": 503, "body": "busy", "content_type": "text/plain"}])");
	{
		const httplib::Result Failed = ClientOf(Cloud, "echo").Get("/fail");
		ASSERT_TRUE(Failed);
		EXPECT_EQ(Failed->status, 503);
		EXPECT_EQ(Failed->body, "busy");
		// The same path on the other service is answered normally, because the rule names "echo".
		const httplib::Result OtherService = ClientOf(Cloud, "echo2").Get("/fail");
		ASSERT_TRUE(OtherService);
		EXPECT_EQ(OtherService->status, 200);
	}

	// Changed at run time: each kind on its own path; a prefix and a method rule.
	ASSERT_TRUE(Cloud.SetScript(R"([
		{"path": "/refuse", "action": "refuse"},
		{"path": "/malformed", "action": "malformed"},
		{"path": "/error", "action": "status", "status": 500, "body": "{\"error\": \"boom\"}", "content_type": "application/json"},
		{"path": "/slow", "action": "stall", "seconds": 0.05},
		{"service": "echo2", "method": "POST", "path": "/v1/*", "action": "status", "status": 429}
	])")) << Cloud.Error();

	struct FCase
	{
		std::string Service, Method, Path;
		int Status; // 0: no answer at all
	};
	// A rule without a service or method applies to all of them, so "/refuse" fails on both
	// services. The last rule needs service, method and prefix together: a GET on echo2 or a POST
	// on echo misses one of the three and gets the usual 200.
	const FCase Cases[] = {
		{"echo", "GET", "/refuse", 0},
		{"echo2", "POST", "/refuse", 0},
		{"echo", "GET", "/malformed", 200},
		{"echo", "GET", "/error", 500},
		{"echo", "GET", "/slow", 200},
		{"echo2", "POST", "/v1/chat/completions", 429},
		{"echo2", "GET", "/v1/chat/completions", 200},
		{"echo", "POST", "/v1/chat/completions", 200},
		{"echo", "GET", "/fail", 200}, // the config's rule was replaced
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Service + " " + Case.Method + " " + Case.Path);
		httplib::Client Client = ClientOf(Cloud, Case.Service);
		const httplib::Result Result = Case.Method == "GET" ? Client.Get(Case.Path.c_str()) : Client.Post(Case.Path.c_str(), "{}", "application/json");
		if (Case.Status == 0)
		{
			EXPECT_FALSE(Result);
			// Without an answer there is no status or body to look at, so the checks below must be
			// skipped.
			continue;
		}
		ASSERT_TRUE(Result) << httplib::to_string(Result.error());
		EXPECT_EQ(Result->status, Case.Status);
		if (Case.Path == "/malformed")
		{
			EXPECT_EQ(Result->get_header_value("Content-Type"), "application/json");
			// With exceptions turned off, parse returns a discarded value for bad JSON instead of
			// throwing. Status and content type look right here; only the body is broken.
			EXPECT_TRUE(Json::parse(Result->body, nullptr, false).is_discarded()) << Result->body;
		}
		if (Case.Path == "/error")
		{
			EXPECT_EQ(Json::parse(Result->body)["error"], "boom");
		}
		if (Case.Path == "/slow")
		{
			// A stall with "seconds" only delays: after 0.05 s the request gets the normal echo.
			EXPECT_EQ(Json::parse(Result->body)["path"], "/slow");
		}
	}
	// Failed requests are recorded like the others.
	EXPECT_EQ(Cloud.Records().size(), 2u + std::size(Cases));

	// A script that is not understood is refused and the old one stays.
	EXPECT_FALSE(Cloud.SetScript(R"([{"path": "/x", "action": "explode"}])"));
	// Valid JSON is not enough: a script has to be an array of rules.
	EXPECT_FALSE(Cloud.SetScript(R"({"not": "a script"})"));
	// No answer on "/refuse" shows that the rules set before the two refused scripts still apply.
	const httplib::Result StillRefused = ClientOf(Cloud, "echo").Get("/refuse");
	EXPECT_FALSE(StillRefused);
}

TEST_F(LocalCloudProcess, StallHoldsTheRequestUntilStopAndStopIsClean)
{
	StartEcho(R"([{"path": "/hang", "action": "stall"}])");
	// An idle keep-alive connection stays open across the stop too.
	httplib::Client Idle("127.0.0.1", Cloud.Port("echo2"));
	// Without keep-alive the connection would close after the first answer, and the stop would
	// have no idle connection to deal with.
	Idle.set_keep_alive(true);
	ASSERT_TRUE(Idle.Get("/before"));
	// The port is copied before the thread starts, so the thread never touches Cloud. The launch
	// policy forces a real thread; a deferred call would send nothing until get(). The 60 s read
	// timeout leaves time for the stop to end the request first.
	std::future<bool> Stalled = std::async(std::launch::async, [Port = Cloud.Port("echo")] {
		httplib::Client Client("127.0.0.1", Port);
		Client.set_read_timeout(60, 0);
		return static_cast<bool>(Client.Get("/hang"));
	});
	// The request has arrived (it is recorded) and gets no answer.
	while (Cloud.Records("echo").empty())
	{
		// Polling the records shows that the request has reached the service; stopping earlier
		// could end the program before there is anything to stall.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// A wait of zero only asks for the state: timeout means that the request is still open.
	EXPECT_EQ(Stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

	// Stop has to come before get(), which would otherwise block on a request that nothing ends
	// until its read timeout.
	EXPECT_EQ(Cloud.Stop(), 0);
	EXPECT_FALSE(Stalled.get()) << "a stalled request ends without an answer when the program stops";
	EXPECT_FALSE(Cloud.IsRunning());
}

TEST_F(LocalCloudProcess, ConfiguredPortIsUsedAndInterruptStopsCleanly)
{
	int FreePort = 0;
	{
		// The inner scope closes the probe's socket before the cloud starts; otherwise the port
		// would still be taken.
		FTakenPort Probe;
		FreePort = Probe.Port;
	}
	ASSERT_TRUE(Cloud.Start(R"({"services": {"echo": {"port": )" + std::to_string(FreePort) + "}}}")) << Cloud.Error();
	EXPECT_EQ(Cloud.Port("echo"), FreePort);
	ASSERT_TRUE(ClientOf(Cloud, "echo").Get("/"));

	const pid_t Pid = Cloud.ProcessId();
	// The signal goes out before Stop, so the exit code 0 below covers an end by SIGINT.
	Cloud.Signal(SIGINT);
	EXPECT_EQ(Cloud.Stop(), 0) << "pid " << Pid;
}

TEST(LocalCloudStartFailures, BadConfigsAndTakenPortsEndTheProgramWithoutReady)
{
	// Must outlive the loop: the "port in use" case relies on this socket still listening.
	FTakenPort Taken;
	struct FCase
	{
		const char* What;
		std::string Config;
		// 2 stands for a config that is not understood, 1 for a listener that cannot be opened.
		int ExitCode;
	};
	const FCase Cases[] = {
		{"not JSON", "{services", 2},
		{"unknown kind", R"({"services": {"x": {"kind": "nothing-like-this"}}})", 2},
		{"bad script", R"({"services": {"echo": {}}, "script": [{"action": "explode"}]})", 2},
		{"port in use", R"({"services": {"echo": {"port": )" + std::to_string(Taken.Port) + "}}}", 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FLocalCloudProcess Cloud;
		EXPECT_FALSE(Cloud.Start(Case.Config));
		EXPECT_NE(Cloud.Error().find("exit code " + std::to_string(Case.ExitCode)), std::string::npos) << Cloud.Error();
	}
}

TEST(LocalCloudStartFailures, SecondCloudOnAServedPortFailsNamingThePortAndTheReason)
{
	FLocalCloudProcess First;
	ASSERT_TRUE(First.Start(R"({"services": {"echo": {"port": 0}}})")) << First.Error();
	// Port 0 let the first program choose, so the real number has to be asked for before it can go
	// into the second config.
	const std::string Port = std::to_string(First.Port("echo"));

	FLocalCloudProcess Second;
	EXPECT_FALSE(Second.Start(R"({"services": {"echo": {"port": )" + Port + "}}}"));
	EXPECT_NE(Second.Error().find("exit code 1"), std::string::npos) << Second.Error();
	EXPECT_NE(Second.Error().find("127.0.0.1:" + Port + " (" + std::strerror(EADDRINUSE) + ")"), std::string::npos) << Second.Error();

	httplib::Client Client("127.0.0.1", First.Port("echo"));
	const httplib::Result Answer = Client.Get("/still-here");
	ASSERT_TRUE(Answer) << "the first program keeps its port";
	EXPECT_EQ(Answer->status, 200);
	EXPECT_EQ(First.Stop(), 0);
}

TEST(LocalCloudFreePorts, EveryListenerTakesAFreePortThatAnswersWhateverTheConfigSays)
{
	FTakenPort Taken;
	// All three listeners ask for the same occupied port, which without free ports ends the start
	// with exit code 1. The outer braces are left out so that a case can put its own key in front.
	const std::string Services = R"("services": {"echo": {"port": )" + std::to_string(Taken.Port) + R"(}, "other": {"kind": "echo", "port": )" +
		std::to_string(Taken.Port) + R"(}, "control": {"port": )" + std::to_string(Taken.Port) + "}}";
	struct FCase
	{
		const char* What;
		std::string Config;
		std::vector<std::string> Arguments;
	};
	const FCase Cases[] = {
		{"command-line switch", "{" + Services + "}", {"--free-ports"}},
		{"config key", R"({"free_ports": true, )" + Services + "}", {}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FLocalCloudProcess Cloud;
		ASSERT_TRUE(Cloud.Start(Case.Config, Case.Arguments)) << Cloud.Error();
		// Two echo services and the control service.
		ASSERT_EQ(Cloud.Ports().size(), 3u);
		std::set<int> Distinct;
		for (const auto& [Name, Port] : Cloud.Ports())
		{
			SCOPED_TRACE(Name);
			EXPECT_GT(Port, 0);
			EXPECT_NE(Port, Taken.Port);
			// A set drops duplicates, so two listeners reported on one port would leave fewer than
			// 3 entries below.
			Distinct.insert(Port);
			httplib::Client Client("127.0.0.1", Port);
			// The control service is asked for a path of its own; the echo services answer any
			// path with 200.
			const httplib::Result Answer = Client.Get(Name == "control" ? "/control/records" : "/hello");
			ASSERT_TRUE(Answer) << "nothing answers on " << Port;
			EXPECT_EQ(Answer->status, 200);
		}
		EXPECT_EQ(Distinct.size(), 3u);
		EXPECT_EQ(Cloud.Stop(), 0);
	}
}
