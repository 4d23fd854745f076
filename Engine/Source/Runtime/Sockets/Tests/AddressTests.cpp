/*
 * Checks the address objects that the socket subsystem hands out: which texts they take, how they
 * print, and how they compare, hash and clone. Addresses are made through ISocketSubsystem::Get
 * and no socket is opened, so the tests need no network. The parsing test walks a table of texts
 * and runs each through both SetIp and GetAddressFromString, which have to agree on what is valid.
 */
#include "IPAddress.h"
#include "SocketSubsystem.h"

#include <gtest/gtest.h>

namespace
{
	struct FParseCase
	{
		const TCHAR* Text;
		bool bValid;
		uint32 Ip;    // expected when valid
		int32 Port;   // expected port afterwards (the address starts at port 7)
	};

	const FParseCase ParseCases[] = {
		{TEXT("127.0.0.1"), true, 0x7F000001u, 7},
		{TEXT("0.0.0.0"), true, 0u, 7},
		{TEXT("255.255.255.255"), true, 0xFFFFFFFFu, 7},
		{TEXT("10.1.2.3"), true, 0x0A010203u, 7},
		{TEXT("192.168.0.10:7777"), true, 0xC0A8000Au, 7777},
		{TEXT("1.2.3.4:0"), true, 0x01020304u, 0},
		{TEXT("1.2.3.4:65535"), true, 0x01020304u, 65535},
		// Refused: the address keeps 9.9.9.9 port 7.
		{TEXT(""), false, 0, 7},
		{TEXT("localhost"), false, 0, 7},
		{TEXT("example.com"), false, 0, 7},
		{TEXT("1.2.3"), false, 0, 7},
		{TEXT("1.2.3.4.5"), false, 0, 7},
		{TEXT("256.1.1.1"), false, 0, 7},
		{TEXT("1.2.3.-4"), false, 0, 7},
		{TEXT("01.2.3.4"), false, 0, 7},
		{TEXT("0x7f.0.0.1"), false, 0, 7},
		{TEXT("2130706433"), false, 0, 7},
		{TEXT(" 1.2.3.4"), false, 0, 7},
		{TEXT("1.2.3.4 "), false, 0, 7},
		{TEXT("1.2.3.4:"), false, 0, 7},
		{TEXT("1.2.3.4:65536"), false, 0, 7},
		{TEXT("1.2.3.4:12a"), false, 0, 7},
		{TEXT("1.2.3.4:-1"), false, 0, 7},
		{TEXT("1.2.3.4:80:80"), false, 0, 7},
		{TEXT("::1"), false, 0, 7},
		{TEXT("\uFF11.2.3.4"), false, 0, 7}, // a full-width digit is no digit
	};
}

TEST(InternetAddr, ParsesOnlyNumericIPv4WithOptionalPort)
{
	ISocketSubsystem* Sockets = ISocketSubsystem::Get();
	ASSERT_NE(Sockets, nullptr);
	for (const FParseCase& Case : ParseCases)
	{
		TSharedRef<FInternetAddr> Addr = Sockets->CreateInternetAddr();
		Addr->SetIp(0x09090909u);
		Addr->SetPort(7);
		// Starts as the opposite of the expected answer, so a SetIp that leaves the flag alone
		// fails the test.
		bool bIsValid = !Case.bValid;
		Addr->SetIp(Case.Text, bIsValid);
		const FString Shown = Case.Text;
		SCOPED_TRACE(TCHAR_TO_UTF8(*Shown));
		EXPECT_EQ(bIsValid, Case.bValid);
		uint32 Ip = 0;
		Addr->GetIp(Ip);
		EXPECT_EQ(Ip, Case.bValid ? Case.Ip : 0x09090909u);
		EXPECT_EQ(Addr->GetPort(), Case.Port);

		// The subsystem's text conversion takes and refuses the same texts.
		TSharedPtr<FInternetAddr> FromString = Sockets->GetAddressFromString(Shown);
		EXPECT_EQ(FromString.IsValid(), Case.bValid);
	}
}

TEST(InternetAddr, TextFormsAndSpecialAddresses)
{
	TSharedRef<FInternetAddr> Addr = ISocketSubsystem::Get()->CreateInternetAddr();
	// Not zero, so reading 0 below proves that GetIp wrote it.
	uint32 Ip = 1;
	Addr->GetIp(Ip);
	EXPECT_EQ(Ip, 0u);
	EXPECT_EQ(Addr->GetPort(), 0);
	EXPECT_FALSE(Addr->IsValid());

	Addr->SetIp(0xC0A80001u);
	Addr->SetPort(54321);
	EXPECT_TRUE(Addr->IsValid());
	EXPECT_EQ(Addr->ToString(false), FString(TEXT("192.168.0.1")));
	EXPECT_EQ(Addr->ToString(true), FString(TEXT("192.168.0.1:54321")));

	// The special addresses replace the IP alone; port 54321 set above has to survive all three
	// calls.
	Addr->SetLoopbackAddress();
	EXPECT_EQ(Addr->ToString(true), FString(TEXT("127.0.0.1:54321")));
	Addr->SetBroadcastAddress();
	EXPECT_EQ(Addr->ToString(false), FString(TEXT("255.255.255.255")));
	Addr->SetAnyAddress();
	EXPECT_EQ(Addr->ToString(true), FString(TEXT("0.0.0.0:54321")));
	EXPECT_FALSE(Addr->IsValid());
}

TEST(InternetAddr, EqualityHashAndCloneCoverIpAndPort)
{
	ISocketSubsystem* Sockets = ISocketSubsystem::Get();
	TSharedRef<FInternetAddr> A = Sockets->CreateInternetAddr();
	A->SetLoopbackAddress();
	A->SetPort(4000);

	TSharedRef<FInternetAddr> Copy = A->Clone();
	EXPECT_TRUE(*Copy == *A);
	EXPECT_EQ(Copy->GetTypeHash(), A->GetTypeHash());

	// The clone is a separate address.
	Copy->SetPort(4001);
	EXPECT_EQ(A->GetPort(), 4000);
	EXPECT_TRUE(*Copy != *A);

	TSharedRef<FInternetAddr> OtherIp = A->Clone();
	OtherIp->SetIp(0x7F000002u);
	EXPECT_FALSE(*OtherIp == *A);
	// Hashes of unequal addresses may collide in general; this expects that these two neighbouring
	// IPs do not.
	EXPECT_NE(OtherIp->GetTypeHash(), A->GetTypeHash());
}
