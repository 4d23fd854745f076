// The fixture the end-to-end tests of the staged local server share: a project
// folder of the test's own (named after it, a net configuration on a free
// port), sound to the null device, and a client peer on our net channel that
// links with the server, sends messages and collects what comes back.
#pragma once

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "LocalLinkSend.h"
#include "LocalServerProcess.h"
#include "Manage/VeskUDPManage.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace VeskEndToEnd
{
	class FLocalServerPeerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(std::filesystem::exists(VESK_LOCAL_SERVER_PATH)) << VESK_LOCAL_SERVER_PATH;
			const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
			Dir = std::filesystem::temp_directory_path() / (std::string("vesk-e2e-") + Info->test_suite_name() + "-" + std::to_string(::getpid()) + "-" + Info->name());
			std::filesystem::create_directories(Dir / "Config");
			ConfigPort = FreeUdpPort();
			std::ofstream(Dir / "VeskNetConfig.ini") << "[VeskNetConfig]\r\nPort=" << ConfigPort << "\r\nMaxConnections=16\r\n";
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			FVeskNetGlobalInfo::Destroy();
		}
		void TearDown() override
		{
			DestroyManage(Client);
			Client = nullptr;
			CollectGarbage();
			FVeskNetGlobalInfo::Destroy();
			for (const char* Name : {"VESK_NLS_REST_URL", "VESK_ATL_URL", "VESK_NLS_TOKEN_URL", "VESK_NLS_GATEWAY_URL", "VESK_MIC_FILE"})
			{
				unsetenv(Name);
			}
			std::filesystem::remove_all(Dir);
		}

		std::string Project() const { return Dir.string() + "/"; }

		void Connect(int32 Port)
		{
			Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
			ASSERT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Port));
			Client->GetController()->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* Channel) {
				FMessage Message;
				Message.Number = Number;
				Channel->Receive(Message.Bytes);
				Messages.push_back(Message);
			});
			ASSERT_TRUE(TickUntil([this] { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN; }));
		}
		// Ticks the peer on the wall clock until Done (or the server went quiet for long).
		bool TickUntil(const std::function<bool()>& Done)
		{
			auto Last = std::chrono::steady_clock::now();
			return WaitFor([&] {
				const auto Now = std::chrono::steady_clock::now();
				Client->Tick(std::chrono::duration<float>(Now - Last).count());
				Last = Now;
				return Done();
			});
		}
		void Send(uint32 Number, uint8 ParamNum, const std::function<void(FVeskIOStream&)>& Params)
		{
			SendLocalLinkMessage(*Client->GetChannel(), Number, ParamNum, Params);
		}
		// Waits for the next message of that number and takes it out.
		TArray<uint8> Expect(uint32 Number)
		{
			TArray<uint8> Found;
			EXPECT_TRUE(TickUntil([&] {
				for (size_t i = 0; i < Messages.size(); ++i)
				{
					if (Messages[i].Number == Number)
					{
						Found = Messages[i].Bytes;
						Messages.erase(Messages.begin() + (long)i);
						return true;
					}
				}
				return false;
			})) << "message " << Number;
			return Found;
		}

		std::filesystem::path Dir;
		// The port of the project's net configuration.
		int ConfigPort = 0;
		FVeskUDPManage* Client = nullptr;
		std::vector<FMessage> Messages;
	};
}
