/*
 * Holds an IPv4 address and port in host byte order and converts them from and to text. SetIp
 * hands the text to Parse and stores the result only when all of it is valid, so bad input leaves
 * the old address and port in place. Equality and hash both use address and port, so equal
 * addresses hash alike.
 */
#include "VeskInternetAddr.h"

#include <arpa/inet.h>
#include <string>

bool FVeskInternetAddr::Parse(const TCHAR* Text, uint32& OutIp, int32& OutPort)
{
	if (Text == nullptr)
	{
		return false;
	}
	// Numeric text is plain ASCII; anything else is refused before it can
	// be mistaken for a digit after narrowing.
	std::string Ascii;
	for (const TCHAR* Char = Text; *Char; ++Char)
	{
		if (*Char > 0x7F || Ascii.size() > 32)
		{
			return false;
		}
		Ascii.push_back(char(*Char));
	}

	OutPort = -1;
	const std::string::size_type Colon = Ascii.find(':');
	if (Colon != std::string::npos)
	{
		const std::string PortText = Ascii.substr(Colon + 1);
		// Five digits give at most 99999, so Value cannot overflow before the range check.
		if (PortText.empty() || PortText.size() > 5)
		{
			return false;
		}
		int32 Value = 0;
		for (char Digit : PortText)
		{
			if (Digit < '0' || Digit > '9')
			{
				return false;
			}
			Value = Value * 10 + (Digit - '0');
		}
		if (Value > 65535)
		{
			return false;
		}
		OutPort = Value;
		Ascii.resize(Colon);
	}

	// inet_pton takes exactly the strict dotted quad: four decimal parts, no
	// leading zeros, no shortened or hexadecimal forms.
	in_addr Parsed{};
	if (inet_pton(AF_INET, Ascii.c_str(), &Parsed) != 1)
	{
		return false;
	}
	OutIp = ntohl(Parsed.s_addr);
	return true;
}

void FVeskInternetAddr::SetIp(const TCHAR* InAddr, bool& bIsValid)
{
	uint32 NewIp = 0;
	int32 NewPort = -1;
	bIsValid = Parse(InAddr, NewIp, NewPort);
	if (bIsValid)
	{
		Ip = NewIp;
		if (NewPort >= 0)
		{
			Port = uint16(NewPort);
		}
	}
}

FString FVeskInternetAddr::ToString(bool bAppendPort) const
{
	if (bAppendPort)
	{
		return FString::Printf(TEXT("%u.%u.%u.%u:%u"), (Ip >> 24) & 0xFF, (Ip >> 16) & 0xFF, (Ip >> 8) & 0xFF, Ip & 0xFF, uint32(Port));
	}
	return FString::Printf(TEXT("%u.%u.%u.%u"), (Ip >> 24) & 0xFF, (Ip >> 16) & 0xFF, (Ip >> 8) & 0xFF, Ip & 0xFF);
}

bool FVeskInternetAddr::operator==(const FInternetAddr& Other) const
{
	uint32 OtherIp = 0;
	Other.GetIp(OtherIp);
	return OtherIp == Ip && Other.GetPort() == int32(Port);
}

uint32 FVeskInternetAddr::GetTypeHash() const
{
	return Ip ^ (uint32(Port) * 0x9E3779B1u);
}

TSharedRef<FInternetAddr> FVeskInternetAddr::Clone() const
{
	return MakeShared<FVeskInternetAddr>(Ip, Port);
}
