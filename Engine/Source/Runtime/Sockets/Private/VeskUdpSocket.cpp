/*
 * Implements FSocket on a Linux IPv4 UDP descriptor. Calls convert between host-order addresses
 * and sockaddr_in, make the system call and record success or the error in VeskSocketErrors, where
 * the caller finds the reason for a failure. Closing swaps the descriptor for -1, and a
 * read-shutdown flag lets a woken reader tell the end of the socket from an empty datagram. The
 * batch calls move up to 64 datagrams per system call, with arrays on the stack.
 */
#include "VeskUdpSocket.h"

#include "SocketErrors.h"
#include "VeskInternetAddr.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
	sockaddr_in ToSockAddr(const FInternetAddr& Addr)
	{
		uint32 Ip = 0;
		Addr.GetIp(Ip);
		sockaddr_in Result{};
		Result.sin_family = AF_INET;
		Result.sin_addr.s_addr = htonl(Ip);
		// Only the low 16 bits survive the cast, so ports must lie within 0 to 65535.
		Result.sin_port = htons(uint16(Addr.GetPort()));
		return Result;
	}

	// One datagram of a batch call: Count bytes at Data, to or from Address.
	void Describe(mmsghdr& Header, iovec& Vector, sockaddr_in& Address, void* Data, int32 Count)
	{
		// The header stores pointers only, so Vector, Address and Data must stay in place until
		// the system call returns. That is why the batch methods keep parallel arrays instead of
		// loop locals.
		Vector.iov_base = Data;
		Vector.iov_len = size_t(Count);
		// Zeroing also clears the control-data fields, so the kernel sees no ancillary buffer.
		Header = mmsghdr{};
		Header.msg_hdr.msg_name = &Address;
		Header.msg_hdr.msg_namelen = sizeof(sockaddr_in);
		Header.msg_hdr.msg_iov = &Vector;
		Header.msg_hdr.msg_iovlen = 1;
	}
}

FVeskUdpSocket* FVeskUdpSocket::Create(const FString& Description)
{
	const int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
	if (Fd < 0)
	{
		VeskSocketErrors::FailFromErrno();
		return nullptr;
	}
	VeskSocketErrors::Succeed();
	return new FVeskUdpSocket(Fd, Description);
}

FVeskUdpSocket::FVeskUdpSocket(int InDescriptor, const FString& Description)
	: FSocket(SOCKTYPE_Datagram, Description)
	, Descriptor(InDescriptor)
{
}

FVeskUdpSocket::~FVeskUdpSocket()
{
	// After an explicit Close this finds -1 and stops, so it cannot close a descriptor number the
	// system has since given to something else.
	Close();
}

bool FVeskUdpSocket::Close()
{
	// The exchange lets only one of several concurrent Close calls get the real descriptor; the
	// others see -1 and fail with SE_EBADF.
	const int Fd = Descriptor.exchange(-1);
	if (Fd < 0)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	// close() alone does not wake a thread blocked in recvfrom on Linux.
	bReadShutdown = true;
	::shutdown(Fd, SHUT_RDWR);
	return ::close(Fd) == 0 ? VeskSocketErrors::Succeed() : VeskSocketErrors::FailFromErrno();
}

bool FVeskUdpSocket::Shutdown(ESocketShutdownMode Mode)
{
	const int Fd = Descriptor.load();
	if (Fd < 0)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	const int How = Mode == ESocketShutdownMode::Read ? SHUT_RD : Mode == ESocketShutdownMode::Write ? SHUT_WR : SHUT_RDWR;
	// Set before the system call, so that a reader woken by it already sees the flag. Shutting
	// down only the write side leaves receiving untouched.
	if (Mode != ESocketShutdownMode::Write)
	{
		bReadShutdown = true;
	}
	// An unconnected UDP socket answers ENOTCONN, yet the blocked reader is woken.
	if (::shutdown(Fd, How) != 0 && errno != ENOTCONN)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::Bind(const FInternetAddr& Addr)
{
	// Port 0 asks the kernel to pick a free port, which GetPortNo reports afterwards.
	const sockaddr_in Local = ToSockAddr(Addr);
	if (::bind(Descriptor.load(), reinterpret_cast<const sockaddr*>(&Local), sizeof(Local)) != 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination)
{
	BytesSent = 0;
	// Null Data with Count 0 is valid and sends an empty datagram. A negative Count must stop
	// here, because the cast to size_t would make it huge.
	if (Count < 0 || (Data == nullptr && Count > 0))
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	const sockaddr_in To = ToSockAddr(Destination);
	const ssize_t Sent = ::sendto(Descriptor.load(), Data, size_t(Count), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&To), sizeof(To));
	if (Sent < 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// UDP sends a datagram whole or not at all, so on success this equals Count.
	BytesSent = int32(Sent);
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (BufferSize < 0 || (Data == nullptr && BufferSize > 0))
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	sockaddr_in From{};
	socklen_t FromLength = sizeof(From);
	// MSG_TRUNC makes the kernel report the datagram's full length even when
	// the buffer is shorter, which is how truncation is told to the caller.
	const int SystemFlags = MSG_TRUNC | ((Flags & ESocketReceiveFlags::Peek) ? MSG_PEEK : 0);
	ssize_t Received;
	do
	{
		// A signal only restarts the wait. The descriptor is loaded again on each pass, so a retry
		// does not go on using a number that Close has already given up.
		Received = ::recvfrom(Descriptor.load(), Data, size_t(BufferSize), SystemFlags, reinterpret_cast<sockaddr*>(&From), &FromLength);
	} while (Received < 0 && errno == EINTR);

	// Tested before the result, because a shutdown can surface as an error as well as a
	// zero-length read; both become SE_ESHUTDOWN. Datagrams still queued are no longer handed out.
	if (bReadShutdown)
	{
		// A shut-down socket reads as zero-length datagrams; that is no datagram.
		return VeskSocketErrors::Fail(SE_ESHUTDOWN);
	}
	if (Received < 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// Can exceed BufferSize: a 1200-byte datagram read into 512 bytes gives BytesRead 1200 with
	// only 512 bytes written. Callers must compare the two before using the data.
	BytesRead = Received > MAX_int32 ? MAX_int32 : int32(Received);
	Source.SetIp(ntohl(From.sin_addr.s_addr));
	Source.SetPort(ntohs(From.sin_port));
	return VeskSocketErrors::Succeed();
}

int32 FVeskUdpSocket::SendToMany(const FSocketOutgoing* Datagrams, int32 Num)
{
	// One sendmmsg per chunk; the kernel stops at the first datagram it
	// refuses, which is then sent alone to learn (and report) why.
	constexpr int32 Chunk = 64;
	mmsghdr Headers[Chunk];
	iovec Vectors[Chunk];
	sockaddr_in Targets[Chunk];
	// Counts the datagrams accepted so far and so is also the index of the next one. An early
	// return gives the index of the datagram that failed.
	int32 Done = 0;
	while (Done < Num)
	{
		// With nothing refused, 150 datagrams go out as 64, 64 and 22.
		const int32 Count = FMath::Min(Chunk, Num - Done);
		int32 Valid = 0;
		for (; Valid < Count; ++Valid)
		{
			const FSocketOutgoing& Item = Datagrams[Done + Valid];
			if (Item.Count < 0 || (Item.Data == nullptr && Item.Count > 0) || Item.Destination == nullptr)
			{
				// The valid items before a bad one are still sent. If item 10 is bad, items 0 to 9
				// go out first; the next round starts at 10, finds Valid at 0 and returns 10 with
				// SE_EINVAL.
				break;
			}
			Targets[Valid] = ToSockAddr(*Item.Destination);
			// The cast is needed because iov_base is not const; sending only reads the bytes.
			Describe(Headers[Valid], Vectors[Valid], Targets[Valid], const_cast<uint8*>(Item.Data), Item.Count);
		}
		if (Valid == 0)
		{
			VeskSocketErrors::Fail(SE_EINVAL);
			return Done;
		}
		int Sent;
		do
		{
			Sent = ::sendmmsg(Descriptor.load(), Headers, unsigned(Valid), MSG_NOSIGNAL);
		} while (Sent < 0 && errno == EINTR);
		// sendmmsg returns an error only when not even the first datagram was sent, so errno
		// belongs to the one at Done.
		if (Sent <= 0)
		{
			VeskSocketErrors::FailFromErrno();
			return Done;
		}
		Done += Sent;
		if (Sent < Valid)
		{
			// The kernel took the ones before; the next one says what went wrong.
			int32 BytesSent = 0;
			// This item lies below Valid, so its Destination has already been checked for null.
			const FSocketOutgoing& Item = Datagrams[Done];
			if (!SendTo(Item.Data, Item.Count, BytesSent, *Item.Destination))
			{
				return Done;
			}
			// The lone send worked, so the batch resumes behind it: with 64 valid and 20 sent,
			// item 20 goes alone and the next round starts at 21.
			++Done;
		}
	}
	VeskSocketErrors::Succeed();
	return Num;
}

int32 FVeskUdpSocket::RecvFromMany(FSocketIncoming* Datagrams, int32 Num)
{
	constexpr int32 Chunk = 64;
	// One call returns at most 64 datagrams even if Num is larger; the caller calls again for
	// more.
	const int32 Count = FMath::Min(Chunk, Num);
	if (Count <= 0)
	{
		VeskSocketErrors::Fail(SE_EINVAL);
		return 0;
	}
	mmsghdr Headers[Chunk];
	iovec Vectors[Chunk];
	sockaddr_in Sources[Chunk];
	for (int32 i = 0; i < Count; ++i)
	{
		FSocketIncoming& Item = Datagrams[i];
		// All used entries are checked before the system call, so a bad one fails the call without
		// taking any datagram off the kernel's queue.
		if (Item.BufferSize < 0 || (Item.Data == nullptr && Item.BufferSize > 0) || Item.Source == nullptr)
		{
			VeskSocketErrors::Fail(SE_EINVAL);
			return 0;
		}
		Item.BytesRead = 0;
		Describe(Headers[i], Vectors[i], Sources[i], Item.Data, Item.BufferSize);
	}
	// MSG_TRUNC: each length is the datagram's full length, as in RecvFrom.
	// MSG_WAITFORONE: a blocking socket waits for the first datagram only.
	int Received;
	do
	{
		Received = ::recvmmsg(Descriptor.load(), Headers, unsigned(Count), MSG_TRUNC | MSG_WAITFORONE, nullptr);
	} while (Received < 0 && errno == EINTR);
	if (bReadShutdown)
	{
		VeskSocketErrors::Fail(SE_ESHUTDOWN);
		return 0;
	}
	if (Received <= 0)
	{
		if (Received < 0)
		{
			VeskSocketErrors::FailFromErrno();
		}
		else
		{
			VeskSocketErrors::Fail(SE_EWOULDBLOCK);
		}
		return 0;
	}
	// Only the first Received entries are filled; the rest keep BytesRead 0 and their Source as it
	// was.
	for (int32 i = 0; i < Received; ++i)
	{
		FSocketIncoming& Item = Datagrams[i];
		Item.BytesRead = Headers[i].msg_len > unsigned(MAX_int32) ? MAX_int32 : int32(Headers[i].msg_len);
		Item.Source->SetIp(ntohl(Sources[i].sin_addr.s_addr));
		Item.Source->SetPort(ntohs(Sources[i].sin_port));
	}
	VeskSocketErrors::Succeed();
	return Received;
}

bool FVeskUdpSocket::HasPendingData(uint32& PendingDataSize)
{
	PendingDataSize = 0;
	pollfd Poll{Descriptor.load(), POLLIN, 0};
	if (::poll(&Poll, 1, 0) < 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// A shut-down socket polls as readable with no datagram behind it, hence the flag. poll
	// ignores a descriptor of -1 and leaves revents 0, so a closed socket also ends up here.
	if (bReadShutdown || (Poll.revents & POLLIN) == 0)
	{
		return VeskSocketErrors::Fail(SE_EWOULDBLOCK);
	}
	// For a datagram socket Linux reports the length of the next datagram.
	int Pending = 0;
	if (::ioctl(Poll.fd, FIONREAD, &Pending) != 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// An empty datagram gives true with size 0, so callers must go by the return value, not the
	// size.
	PendingDataSize = uint32(Pending);
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::SetNonBlocking(bool bIsNonBlocking)
{
	const int Fd = Descriptor.load();
	const int Flags = ::fcntl(Fd, F_GETFL, 0);
	if (Flags < 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// Starts from the current flags so that the other status flags survive the change.
	const int NewFlags = bIsNonBlocking ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK);
	if (::fcntl(Fd, F_SETFL, NewFlags) != 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::SetReuseAddr(bool bAllowReuse)
{
	// Matters to a later Bind, so it has to be set before binding.
	const int Value = bAllowReuse ? 1 : 0;
	if (::setsockopt(Descriptor.load(), SOL_SOCKET, SO_REUSEADDR, &Value, sizeof(Value)) != 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::SetBufferSize(int Option, int ForceOption, int32 Size, int32& NewSize)
{
	const int Fd = Descriptor.load();
	NewSize = 0;
	const int Wanted = Size < 0 ? 0 : Size;
	if (::setsockopt(Fd, SOL_SOCKET, Option, &Wanted, sizeof(Wanted)) != 0)
	{
		return VeskSocketErrors::FailFromErrno();
	}
	// Example: with a cap of 212992, a request for 1000000 reads back as 425984. That is below
	// 2000000, so the forced option is tried; if it is refused, NewSize stays 425984 and the call
	// still succeeds. The comparison uses int64 because doubling a large int32 would overflow.
	int Granted = 0;
	socklen_t Length = sizeof(Granted);
	::getsockopt(Fd, SOL_SOCKET, Option, &Granted, &Length);
	// The kernel caps the size at its system-wide maximum and reports twice
	// what it granted. A privileged process may go past that cap, which a
	// server that expects bursts wants; without the privilege the cap stays.
	if (int64(Granted) < 2 * int64(Wanted) && ::setsockopt(Fd, SOL_SOCKET, ForceOption, &Wanted, sizeof(Wanted)) == 0)
	{
		// getsockopt overwrites the length, so it is reset before the second query.
		Length = sizeof(Granted);
		::getsockopt(Fd, SOL_SOCKET, Option, &Granted, &Length);
	}
	NewSize = Granted;
	return VeskSocketErrors::Succeed();
}

bool FVeskUdpSocket::SetReceiveBufferSize(int32 Size, int32& NewSize)
{
	return SetBufferSize(SO_RCVBUF, SO_RCVBUFFORCE, Size, NewSize);
}

bool FVeskUdpSocket::SetSendBufferSize(int32 Size, int32& NewSize)
{
	return SetBufferSize(SO_SNDBUF, SO_SNDBUFFORCE, Size, NewSize);
}

void FVeskUdpSocket::GetAddress(FInternetAddr& OutAddr)
{
	sockaddr_in Local{};
	socklen_t Length = sizeof(Local);
	// An unbound socket succeeds here with address 0 and port 0.
	if (::getsockname(Descriptor.load(), reinterpret_cast<sockaddr*>(&Local), &Length) != 0)
	{
		VeskSocketErrors::FailFromErrno();
		OutAddr.SetIp(0u);
		OutAddr.SetPort(0);
		return;
	}
	VeskSocketErrors::Succeed();
	OutAddr.SetIp(ntohl(Local.sin_addr.s_addr));
	OutAddr.SetPort(ntohs(Local.sin_port));
}

int32 FVeskUdpSocket::GetPortNo()
{
	// A result of 0 means either unbound or failed; the last error code left by GetAddress tells
	// them apart.
	FVeskInternetAddr Local;
	GetAddress(Local);
	return Local.GetPort();
}
