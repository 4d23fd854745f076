// The behaviours callers rely on, run against both backends: real UDP on
// 127.0.0.1 and the in-memory network. Both must give the same answers.
#include "IPAddress.h"
#include "MemoryNetwork.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
	enum class EBackend { RealUdp, Memory };

	constexpr uint32 Loopback = 0x7F000001u;

	// Runs each test body once per backend. Sockets made through the helpers are recorded in Made
	// and belong to the fixture, so a test must not destroy them itself.
	class DatagramBackend : public ::testing::TestWithParam<EBackend>
	{
	protected:
		void SetUp() override
		{
			if (GetParam() == EBackend::Memory)
			{
				Memory = std::make_unique<FVeskScopedMemoryNetwork>();
			}
			// Asked for after the memory network is in force, so the sockets created through it
			// land on the backend under test.
			Sockets = ISocketSubsystem::Get();
			ASSERT_NE(Sockets, nullptr);
		}

		// Sockets are destroyed first, through the subsystem that made them; resetting Memory then
		// puts the process back on real UDP for the next test. This also runs when SetUp failed,
		// and then Made is empty, so a null Sockets is not used.
		void TearDown() override
		{
			for (FSocket* Socket : Made)
			{
				Sockets->DestroySocket(Socket);
			}
			Made.clear();
			Memory.reset();
		}

		// Non-blocking by default, so a datagram that fails to arrive ends a receive with
		// SE_EWOULDBLOCK instead of hanging the test run.
		FSocket* MakeSocket(bool bNonBlocking = true)
		{
			FSocket* Socket = Sockets->CreateSocket(NAME_DGram, TEXT("test"), true);
			EXPECT_NE(Socket, nullptr);
			if (Socket)
			{
				Made.push_back(Socket);
				EXPECT_TRUE(Socket->SetNonBlocking(bNonBlocking));
			}
			return Socket;
		}

		TSharedRef<FInternetAddr> Addr(uint32 Ip, int32 Port)
		{
			TSharedRef<FInternetAddr> Result = Sockets->CreateInternetAddr();
			Result->SetIp(Ip);
			Result->SetPort(Port);
			return Result;
		}

		// Bound to 127.0.0.1 (or another loopback address) and a free port.
		FSocket* MakeBound(uint32 Ip = Loopback, bool bNonBlocking = true)
		{
			FSocket* Socket = MakeSocket(bNonBlocking);
			// Port 0 lets the backend choose, so the tests do not depend on a fixed port being
			// free on the machine.
			EXPECT_TRUE(Socket->Bind(*Addr(Ip, 0)));
			return Socket;
		}

		TSharedRef<FInternetAddr> AddressOf(FSocket* Socket)
		{
			TSharedRef<FInternetAddr> Result = Sockets->CreateInternetAddr();
			Socket->GetAddress(*Result);
			return Result;
		}

		bool Send(FSocket* From, FSocket* To, const std::vector<uint8>& Bytes)
		{
			int32 Sent = -1;
			const bool bOk = From->SendTo(Bytes.data(), int32(Bytes.size()), Sent, *AddressOf(To));
			EXPECT_EQ(Sent, bOk ? int32(Bytes.size()) : 0);
			return bOk;
		}

		static std::vector<uint8> Pattern(int32 Size, uint8 Seed)
		{
			std::vector<uint8> Bytes(static_cast<size_t>(Size));
			for (int32 Index = 0; Index < Size; ++Index)
			{
				// Wraps modulo 256: with seed 3 the bytes run 3, 10, 17, and index 37 gives 262,
				// stored as 6. As 7 is odd, 256 bytes in a row all differ, so shifted content is
				// noticed.
				Bytes[size_t(Index)] = uint8(Seed + Index * 7);
			}
			return Bytes;
		}

		// Null when the test runs on real UDP; tests also use it to ask which backend they have.
		std::unique_ptr<FVeskScopedMemoryNetwork> Memory;
		ISocketSubsystem* Sockets = nullptr;
		std::vector<FSocket*> Made;
	};
}

TEST_P(DatagramBackend, BindToPortZeroPicksAFreePortAndReportsIt)
{
	FSocket* Unbound = MakeSocket();
	EXPECT_EQ(Unbound->GetPortNo(), 0);

	FSocket* Socket = MakeBound();
	const int32 Port = Socket->GetPortNo();
	EXPECT_GT(Port, 0);
	EXPECT_TRUE(*AddressOf(Socket) == *Addr(Loopback, Port));

	// Made while the first socket still holds its port, so the backend has to pick a different
	// one.
	FSocket* Other = MakeBound();
	EXPECT_NE(Other->GetPortNo(), Port);
}

TEST_P(DatagramBackend, SecondBindOfAPortInUseIsRefusedUnlessBothAllowReuse)
{
	FSocket* Holder = MakeBound();
	const int32 Port = Holder->GetPortNo();

	FSocket* Second = MakeSocket();
	EXPECT_FALSE(Second->Bind(*Addr(Loopback, Port)));
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EADDRINUSE);
	// Without an argument GetSocketError names the calling thread's last error, so no other socket
	// call may come between the failed Bind and this line.
	EXPECT_EQ(FString(Sockets->GetSocketError()), FString(TEXT("SE_EADDRINUSE")));

	// Reuse is off by default; with it on for both sockets the port is shared.
	FSocket* First = MakeSocket();
	ASSERT_TRUE(First->SetReuseAddr(true));
	ASSERT_TRUE(First->Bind(*Addr(Loopback, 0)));
	FSocket* Sharer = MakeSocket();
	// Reuse is set before Bind on both sockets, because the conflict over the port is decided when
	// binding.
	ASSERT_TRUE(Sharer->SetReuseAddr(true));
	EXPECT_TRUE(Sharer->Bind(*Addr(Loopback, First->GetPortNo())));
	// The successful Bind has to clear the error that the refused one left behind.
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_NO_ERROR);
}

TEST_P(DatagramBackend, DatagramArrivesWholeWithItsSourceAddress)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound();
	ASSERT_TRUE(Send(A, B, {'h', 'e', 'l', 'l', 'o'}));

	uint8 Buffer[64] = {};
	int32 Read = -1;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	// There is no wait before this receive: the tests count on a loopback datagram being queued by
	// the time SendTo returns.
	ASSERT_TRUE(B->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Read, 5);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer), 5), "hello");
	EXPECT_TRUE(*Source == *AddressOf(A));

	// The answer goes back to the source as received.
	int32 Sent = 0;
	ASSERT_TRUE(B->SendTo(Buffer, 2, Sent, *Source));
	// Source was the destination of the answer a line earlier and is overwritten here with the
	// answer's own sender.
	ASSERT_TRUE(A->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Read, 2);
	EXPECT_TRUE(*Source == *AddressOf(B));

	// An empty datagram is a datagram: true with no bytes.
	ASSERT_TRUE(Send(A, B, {}));
	EXPECT_TRUE(B->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Read, 0);
}

TEST_P(DatagramBackend, UnboundSenderAndOtherLoopbackSourcesAreSeenAsSuch)
{
	FSocket* Receiver = MakeBound();
	FSocket* Unbound = MakeSocket();
	ASSERT_TRUE(Send(Unbound, Receiver, {1}));
	// Read after the send, because sending is what binds the socket to a port.
	const int32 AutoPort = Unbound->GetPortNo();
	EXPECT_GT(AutoPort, 0);

	// Any address of 127.0.0.0/8 is a local source of its own.
	FSocket* Second = MakeBound(0x7F000002u);
	ASSERT_TRUE(Send(Second, Receiver, {2}));

	uint8 Buffer[8];
	int32 Read = 0;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	ASSERT_TRUE(Receiver->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Source->ToString(true), FString::Printf(TEXT("127.0.0.1:%d"), AutoPort));
	ASSERT_TRUE(Receiver->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Source->ToString(true), FString::Printf(TEXT("127.0.0.2:%d"), Second->GetPortNo()));
}

TEST_P(DatagramBackend, NothingWaitingWouldBlock)
{
	FSocket* Socket = MakeBound();
	uint8 Buffer[16];
	// Starts at a value no receive here could give, so the 0 below shows that the failed call
	// wrote it. Pending is set up the same way.
	int32 Read = 99;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	EXPECT_FALSE(Socket->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	EXPECT_EQ(Read, 0);
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EWOULDBLOCK);

	uint32 Pending = 99;
	EXPECT_FALSE(Socket->HasPendingData(Pending));
	EXPECT_EQ(Pending, 0u);
}

TEST_P(DatagramBackend, LongerDatagramThanTheBufferIsReportedNotCutSilently)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound();
	const std::vector<uint8> Long = Pattern(300, 3);
	const std::vector<uint8> Short = Pattern(40, 9);
	ASSERT_TRUE(Send(A, B, Long));
	ASSERT_TRUE(Send(A, B, Short));

	uint32 Pending = 0;
	ASSERT_TRUE(B->HasPendingData(Pending));
	// The length of the first datagram alone, not the 340 bytes that both hold together.
	EXPECT_EQ(Pending, 300u);

	// Peeking tells the full length too and leaves the datagram waiting.
	uint8 Buffer[100 + 16];
	// The receives are told of 100 bytes; the 16 behind them keep the value 0xEE unless a receive
	// writes too far.
	std::fill(std::begin(Buffer), std::end(Buffer), uint8(0xEE));
	int32 Read = 0;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	ASSERT_TRUE(B->RecvFrom(Buffer, 100, Read, *Source, ESocketReceiveFlags::Peek));
	EXPECT_EQ(Read, 300);

	ASSERT_TRUE(B->RecvFrom(Buffer, 100, Read, *Source));
	// BytesRead is 300 though 100 bytes were written, and a caller recognises the cut by that
	// difference.
	EXPECT_EQ(Read, 300);
	EXPECT_GT(Read, 100);
	EXPECT_TRUE(std::equal(Buffer, Buffer + 100, Long.begin()));
	for (int32 Index = 100; Index < int32(sizeof(Buffer)); ++Index)
	{
		ASSERT_EQ(Buffer[Index], 0xEE) << "written past the buffer at " << Index;
	}

	// The rest of the long datagram is gone; the next one is whole.
	ASSERT_TRUE(B->RecvFrom(Buffer, 100, Read, *Source));
	EXPECT_EQ(Read, 40);
	EXPECT_TRUE(std::equal(Buffer, Buffer + 40, Short.begin()));
	EXPECT_FALSE(B->RecvFrom(Buffer, 100, Read, *Source));
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EWOULDBLOCK);

	// What no datagram can carry is refused at the sender.
	int32 Sent = 0;
	// One byte too many: an IPv4 packet holds 65535 bytes, and 20 of IP header and 8 of UDP header
	// leave 65507 for the payload.
	std::vector<uint8> Huge(65508);
	EXPECT_FALSE(A->SendTo(Huge.data(), int32(Huge.size()), Sent, *AddressOf(B)));
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EMSGSIZE);
}

TEST_P(DatagramBackend, BuffersReportTheGrantedSize)
{
	FSocket* Socket = MakeBound();
	int32 Granted = 0;
	ASSERT_TRUE(Socket->SetReceiveBufferSize(1 << 20, Granted));
	int32 SendGranted = 0;
	ASSERT_TRUE(Socket->SetSendBufferSize(1024, SendGranted));
	if (GetParam() == EBackend::Memory)
	{
		// The memory network grants exactly what is asked, so equality can be tested here but not
		// for a kernel.
		EXPECT_EQ(Granted, 1 << 20);
		EXPECT_EQ(SendGranted, 1024);
	}
	else
	{
		// Linux reports twice what it granted; without the privilege to go
		// past its system-wide cap it grants the cap.
		EXPECT_GT(Granted, 0);
		EXPECT_EQ(Granted % 2, 0);
		EXPECT_GE(SendGranted, 1024);
	}
}

TEST_P(DatagramBackend, BurstOf200BetweenTwoReadsAllArriveWithALargeReceiveBuffer)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound();
	int32 Granted = 0;
	// The burst is 200 times 1072, or 214400 payload bytes, which is more than the memory
	// network's default queue of 212992, so the larger buffer is needed on both backends.
	ASSERT_TRUE(B->SetReceiveBufferSize(4 << 20, Granted));
	ASSERT_GE(Granted, 1 << 20) << "the kernel capped the receive buffer at net.core.rmem_max; "
		"going past it needs the privilege to force the size";

	constexpr int32 Count = 200;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		std::vector<uint8> Bytes = Pattern(1072, uint8(Index));
		// The index fits in one byte because Count is below 256, so the first byte identifies the
		// datagram.
		Bytes[0] = uint8(Index);
		ASSERT_TRUE(Send(A, B, Bytes));
	}

	std::vector<uint8> Buffer(2048);
	int32 Read = 0;
	int32 Received = 0;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	while (B->RecvFrom(Buffer.data(), int32(Buffer.size()), Read, *Source))
	{
		ASSERT_EQ(Read, 1072);
		// Received doubles as the index expected next, so a lost, repeated or reordered datagram
		// fails at once.
		ASSERT_EQ(Buffer[0], uint8(Received));
		++Received;
	}
	// Shows that the loop ended because the queue was empty and not through some other failure.
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EWOULDBLOCK);
	EXPECT_EQ(Received, Count);
}

TEST_P(DatagramBackend, BatchSendKeepsOrderPastAFullBatchAndStopsAtARefusedDatagram)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound();
	FSocket* C = MakeBound();
	const TSharedRef<FInternetAddr> ToB = AddressOf(B);
	const TSharedRef<FInternetAddr> ToC = AddressOf(C);

	// More than one batch of the real socket, to two peers in turn; one
	// datagram in the middle is too long to be sent.
	constexpr int32 Count = 150;
	constexpr int32 Refused = 100;
	std::vector<std::vector<uint8>> Bytes;
	std::vector<FSocketOutgoing> Outgoing;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Lengths run from 3 to 42 bytes and so fit the 64-byte slots below; the refused one, at
		// 70000, is beyond what UDP can carry.
		Bytes.push_back(Index == Refused ? std::vector<uint8>(70000) : Pattern(3 + Index % 40, uint8(Index)));
		Bytes.back()[0] = uint8(Index);
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Holds raw pointers into Bytes and to the two addresses, which therefore have to live
		// until the last send. Even indexes go to B, odd ones to C.
		Outgoing.push_back({Bytes[size_t(Index)].data(), int32(Bytes[size_t(Index)].size()), Index % 2 == 0 ? &*ToB : &*ToC});
	}
	// The result is both the number sent and the index of the datagram that failed: 0 to 99 went
	// out, and 100 was refused.
	EXPECT_EQ(A->SendToMany(Outgoing.data(), Count), Refused);
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EMSGSIZE);
	// Resumes behind the refused datagram, at index 101, with 150 - 100 - 1 = 49 left.
	EXPECT_EQ(A->SendToMany(Outgoing.data() + Refused + 1, Count - Refused - 1), Count - Refused - 1);
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_NO_ERROR);

	// Each peer takes its datagrams in the order sent, several per read.
	for (FSocket* Receiver : {B, C})
	{
		const int32 First = Receiver == B ? 0 : 1;
		std::vector<std::vector<uint8>> Buffers(16, std::vector<uint8>(64));
		std::vector<TSharedRef<FInternetAddr>> Sources;
		std::vector<FSocketIncoming> Slots;
		for (std::vector<uint8>& Buffer : Buffers)
		{
			Sources.push_back(Sockets->CreateInternetAddr());
			// The pointer is to the address object itself and not to the shared reference in
			// Sources, so it stays good when that vector grows.
			Slots.push_back({Buffer.data(), int32(Buffer.size()), -1, &*Sources.back()});
		}
		int32 Expected = First;
		int32 Reads = 0;
		// Ends when a read takes nothing, which gives 0; the check after the loop makes sure the
		// reason was an empty queue.
		while (const int32 Taken = Receiver->RecvFromMany(Slots.data(), int32(Slots.size())))
		{
			++Reads;
			for (int32 Slot = 0; Slot < Taken; ++Slot, Expected += 2)
			{
				// Datagram 100 was not sent, so B goes from 98 straight to 102. C counts odd
				// indexes and does not meet it.
				Expected += Expected == Refused ? 2 : 0;
				ASSERT_LT(Expected, Count);
				const std::vector<uint8>& Sent = Bytes[size_t(Expected)];
				ASSERT_EQ(Slots[size_t(Slot)].BytesRead, int32(Sent.size()));
				EXPECT_TRUE(std::equal(Sent.begin(), Sent.end(), Buffers[size_t(Slot)].begin())) << "datagram " << Expected;
				EXPECT_TRUE(*Sources[size_t(Slot)] == *AddressOf(A));
			}
		}
		EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EWOULDBLOCK);
		// Expected ends one step of 2 past the last datagram: 148 gives 150 for B, and 149 gives
		// 151 for C.
		EXPECT_EQ(Expected, Count + First) << "every datagram but the refused one arrived";
		// C gets 75 datagrams, so taking them one by one would need 75 reads and miss this bound.
		EXPECT_LT(Reads, Count / 2);
	}

	// A datagram longer than its slot is reported with its full length.
	ASSERT_TRUE(Send(A, B, Pattern(100, 1)));
	uint8 Small[10];
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	FSocketIncoming Slot{Small, sizeof(Small), 0, &*Source};
	ASSERT_EQ(B->RecvFromMany(&Slot, 1), 1);
	EXPECT_EQ(Slot.BytesRead, 100);
}

TEST_P(DatagramBackend, AFullReceiveQueueDropsWhatArrivesAndKeepsTheRestWhole)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound();
	int32 Granted = 0;
	// The 200 datagrams carry 200000 bytes against the 4096 asked for, so the queue overflows even
	// where the kernel doubles that figure.
	ASSERT_TRUE(B->SetReceiveBufferSize(4096, Granted));

	constexpr int32 Count = 200;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		std::vector<uint8> Bytes = Pattern(1000, uint8(Index));
		Bytes[0] = uint8(Index);
		ASSERT_TRUE(Send(A, B, Bytes)) << "a full queue at the receiver is no error of the sender";
	}

	std::vector<uint8> Buffer(2048);
	int32 Read = 0;
	int32 Received = 0;
	int32 Last = -1;
	TSharedRef<FInternetAddr> Source = Sockets->CreateInternetAddr();
	while (B->RecvFrom(Buffer.data(), int32(Buffer.size()), Read, *Source))
	{
		ASSERT_EQ(Read, 1000);
		// Gaps are allowed, since datagrams are dropped, but the order has to hold and none may
		// come twice. Last starts at -1 so that index 0 passes.
		EXPECT_GT(int32(Buffer[0]), Last);
		Last = Buffer[0];
		++Received;
	}
	EXPECT_GT(Received, 0);
	EXPECT_LT(Received, Count);
	if (Memory)
	{
		// What was not received has to be counted as overflow, so no datagram disappears without a
		// trace.
		EXPECT_EQ((*Memory)->GetStats().Overflowed, Count - Received);
	}
}

TEST_P(DatagramBackend, BlockingReceiveWaitsForADatagramAndEndsOnShutdown)
{
	FSocket* A = MakeBound();
	FSocket* B = MakeBound(Loopback, false);
	const TSharedRef<FInternetAddr> ToB = AddressOf(B);

	int32 FirstRead = -1;
	// Polled while the receiving thread still runs, hence atomic. The plain variables around it
	// are read after the join, which makes the thread's writes visible.
	std::atomic<bool> bFirstDone{false};
	bool bFirst = false;
	// Starts as true, so the false expected at the end must come from the second receive.
	bool bSecond = true;
	ESocketErrors SecondError = SE_NO_ERROR;
	std::thread Receiver([&]
	{
		uint8 Buffer[16];
		int32 Read = 0;
		TSharedRef<FInternetAddr> Source = ISocketSubsystem::Get()->CreateInternetAddr();
		bFirst = B->RecvFrom(Buffer, sizeof(Buffer), Read, *Source);
		FirstRead = Read;
		bFirstDone = true;
		// The second receive has nothing to get until the socket is shut down.
		bSecond = B->RecvFrom(Buffer, sizeof(Buffer), Read, *Source);
		// The last error is kept per thread, so it has to be fetched here and not by the main
		// thread.
		SecondError = ISocketSubsystem::Get()->GetLastErrorCode();
	});

	uint8 Byte = 42;
	int32 Sent = 0;
	EXPECT_TRUE(A->SendTo(&Byte, 1, Sent, *ToB));
	// Waits until the datagram has been taken; a shutdown before that could end the first receive
	// instead of the second.
	while (!bFirstDone)
	{
		std::this_thread::yield();
	}
	// Nothing tells when the thread is inside its second receive; shutting
	// down before or during it must end it either way.
	EXPECT_TRUE(B->Shutdown(ESocketShutdownMode::ReadWrite));
	// Joined before TearDown destroys B, as the socket contract demands of a thread that receives
	// on it.
	Receiver.join();

	EXPECT_TRUE(bFirst);
	EXPECT_EQ(FirstRead, 1);
	EXPECT_FALSE(bSecond);
	EXPECT_EQ(SecondError, SE_ESHUTDOWN);
}

TEST_P(DatagramBackend, OnlyDatagramSocketsAreMadeAndAClosedSocketRefusesWork)
{
	EXPECT_EQ(Sockets->CreateSocket(NAME_Stream, TEXT("tcp"), false), nullptr);
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_ESOCKTNOSUPPORT);

	FSocket* Forced = Sockets->CreateSocket(NAME_Stream, TEXT("Voskeld"), true);
	ASSERT_NE(Forced, nullptr);
	// Created without MakeSocket, so it is recorded by hand for TearDown to free.
	Made.push_back(Forced);
	EXPECT_EQ(Forced->GetSocketType(), SOCKTYPE_Datagram);
	EXPECT_EQ(Forced->GetDescription(), FString(TEXT("Voskeld")));

	FSocket* Peer = MakeBound();
	// Close gives up the endpoint but not the object, which stays in Made and can still be called.
	ASSERT_TRUE(Forced->Close());
	int32 Sent = 0;
	uint8 Byte = 1;
	// The peer's address is fetched before SendTo runs, so the last error checked next is that of
	// the send.
	EXPECT_FALSE(Forced->SendTo(&Byte, 1, Sent, *AddressOf(Peer)));
	EXPECT_EQ(Sockets->GetLastErrorCode(), SE_EBADF);
	// A second Close has nothing left to release and reports failure.
	EXPECT_FALSE(Forced->Close());
}

// The lambda turns the parameter into the suffix of the test name, so a failure shows its backend
// as RealUdp or Memory instead of an index.
INSTANTIATE_TEST_SUITE_P(Backends, DatagramBackend, ::testing::Values(EBackend::RealUdp, EBackend::Memory),
	[](const ::testing::TestParamInfo<EBackend>& Info) { return Info.param == EBackend::RealUdp ? "RealUdp" : "Memory"; });
