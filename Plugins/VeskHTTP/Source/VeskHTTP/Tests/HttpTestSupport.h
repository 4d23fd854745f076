// What the HTTP request library tests share: one local cloud with an object
// storage for the whole test program, a listener object for the Blueprint
// bundle, a recorder for the native bundle, and ticking until done.
#pragma once

#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "VeskHTTPManage.h"
#include "VeskHTTPType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace VeskHttpTest
{
	inline std::string Utf8(const FString& Text)
	{
		return VeskStringToUtf8(Text);
	}

	inline FString Wide(const std::string& Text)
	{
		return VeskUtf8ToString(Text);
	}

	inline TArray<uint8> Bytes(const std::string& Text)
	{
		return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
	}

	inline std::string Text(const TArray<uint8>& Data)
	{
		return std::string(reinterpret_cast<const char*>(Data.GetData()), static_cast<size_t>(Data.Num()));
	}

	// Ticks the library's manager until Done() holds. The real-time bound
	// only keeps a broken test from hanging.
	inline bool TickUntil(const std::function<bool()>& Done, double MaxRealSeconds = 30.0)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(MaxRealSeconds);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			FVeskHTTPManage::Get()->Tick(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	// One completion as a delegate saw it.
	struct FCompletion
	{
		FVeskHttpRequest Request;
		FVeskHttpResponse Response;
		bool bConnected = false;
	};

	// The native bundle, recording what it is told in order.
	struct FNativeRecorder
	{
		std::vector<FCompletion> Completions;
		std::vector<std::string> Events; // "complete <code>", "all", "progress", "header <name>"
		int32 AllCompletes = 0;
		std::function<void(const FCompletion&)> OnComplete;

		FVeskHttpNativeDelegates Delegates()
		{
			FVeskHttpNativeDelegates Result;
			Result.CompleteDelegate.BindLambda([this](const FVeskHttpRequest& Request, const FVeskHttpResponse& Response, bool bConnected) {
				Completions.push_back(FCompletion{Request, Response, bConnected});
				Events.push_back("complete " + std::to_string(Response.ResponseCode));
				if (OnComplete)
				{
					OnComplete(Completions.back());
				}
			});
			Result.ProgressDelegate.BindLambda([this](const FVeskHttpRequest&, int64, int64) {
				if (Events.empty() || Events.back() != "progress")
				{
					Events.push_back("progress");
				}
			});
			Result.HeaderReceivedDelegate.BindLambda([this](const FVeskHttpRequest&, const FString& Name, const FString&) { Events.push_back("header " + Utf8(Name)); });
			Result.AllCompleteDelegate.BindLambda([this] {
				++AllCompletes;
				Events.push_back("all");
			});
			return Result;
		}
	};

	// The local cloud of the whole test program: an object storage named
	// "storage", started on first use.
	LocalCloud::FLocalCloudProcess& Cloud();
	// "http://127.0.0.1:<port>" + Path of the storage service.
	FString StorageUrl(const std::string& Path);
	// The storage's records since the last ClearRecords.
	nlohmann::json StorageRecords();

	// Every test starts with an empty manager, a clean record list and no
	// failure script, and ends with the manager destroyed.
	class HttpLibraryTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Cloud().IsRunning()) << Cloud().Error();
			ASSERT_TRUE(Cloud().SetScript("[]"));
			ASSERT_TRUE(Cloud().ClearRecords());
			FVeskHTTPManage::Destroy();
		}

		void TearDown() override
		{
			FVeskHTTPManage::Destroy();
			FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
		}
	};

	// The value of a header in a record's [name, value] pairs; "<absent>" when missing.
	std::string RecordedHeader(const nlohmann::json& Record, const std::string& Name);
}
