// A port on 127.0.0.1 that was free a moment ago: the system picks it for a
// socket bound to port 0, which is closed again at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace VeskTest
{
	// Type: SOCK_DGRAM or SOCK_STREAM.
	inline int FreeLoopbackPort(int Type)
	{
		const int Fd = socket(AF_INET, Type, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
		socklen_t Length = sizeof(Address);
		getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
		close(Fd);
		return ntohs(Address.sin_port);
	}

	inline int FreeLoopbackUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }
}
