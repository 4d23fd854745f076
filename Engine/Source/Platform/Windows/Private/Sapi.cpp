/*
 * Offers one speech voice through a small set of COM calls: CoCreateInstance hands out the voice
 * once the calling thread has initialized COM, and Speak synthesizes text with eSpeak, scales it
 * by the volume and plays it through the audio device before returning. Initialization is counted
 * per thread, while the two availability switches hold for the whole process and can make COM or
 * the voice class appear absent. Speak reads rate and volume once, before synthesis, so a later
 * change only affects the next call.
 */
#include "Windows/Sapi.h"
#include "Windows/VeskAudioDevice.h"
#include "Windows/VeskEspeakVoice.h"

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

const CLSID CLSID_SpVoice = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
const IID IID_ISpVoice = {0x6C44DF74, 0x72B9, 0x4992, {0xA1, 0xEC, 0xEF, 0x99, 0x6E, 0x04, 0x22, 0xD4}};

namespace
{
	std::atomic<bool> GComAvailable{true};
	std::atomic<bool> GVoiceInstalled{true};
	thread_local int32 GComInitCount = 0;

	constexpr int32 VoiceSampleRate = 22050;
	// The platform voice's normal pace, in words per minute.
	constexpr double NormalWordsPerMinute = 175.0;

	bool SameGuid(const GUID& A, const GUID& B)
	{
		return std::memcmp(&A, &B, sizeof(GUID)) == 0;
	}

	class FVeskSpVoice final : public ISpVoice
	{
	public:
		virtual ULONG Release() override
		{
			// The count starts at 1 for the creator. It is kept in a local because no member may
			// be touched after the delete.
			const int32 Left = --References;
			if (Left == 0)
			{
				delete this;
			}
			return (ULONG)Left;
		}

		virtual HRESULT Speak(const char16_t* pwcs, DWORD dwFlags, ULONG* pulStreamNumber) override
		{
			if (dwFlags & SPF_ASYNC)
			{
				return E_INVALIDARG;
			}
			if (pulStreamNumber)
			{
				*pulStreamNumber = 1;
			}
			const FString Text = pwcs ? FString(pwcs) : FString();
			if (Text.IsEmpty())
			{
				return S_OK;
			}
			const int32 RateNow = Rate.load();
			const int32 VolumeNow = Volume.load();
			std::vector<int16_t> Samples;
			// The pace grows exponentially with the rate: 0 gives 175 words per minute, 10 gives
			// three times that, 525, and -10 gives a third, 58.
			const int WordsPerMinute = (int)std::lround(NormalWordsPerMinute * std::pow(3.0, RateNow / 10.0));
			if (!VeskSpeakWithEspeak(std::string(TCHAR_TO_UTF8(*Text)), "en", VoiceSampleRate, Samples, WordsPerMinute))
			{
				return E_FAIL;
			}
			FVeskWaveData Wave;
			Wave.FormatTag = 1;
			Wave.Channels = 1;
			Wave.SampleRate = VoiceSampleRate;
			Wave.BitsPerSample = 16;
			Wave.Samples.SetNum((int32)Samples.size() * 2);
			for (size_t i = 0; i < Samples.size(); ++i)
			{
				// SetVolume keeps the volume within 0 to 100, so the product is never larger than
				// the sample and fits 16 bits: 20000 at volume 50 becomes 10000.
				const int16 Scaled = (int16)std::lround(Samples[i] * (VolumeNow / 100.0));
				// Low byte first, as WAV data is laid out: -2 is stored as FE FF.
				Wave.Samples[(int32)i * 2] = (uint8)(Scaled & 0xff);
				Wave.Samples[(int32)i * 2 + 1] = (uint8)((uint16)Scaled >> 8);
			}
			// Takes the place of a file path. The null device records it with the sound, so rate,
			// volume and text can be read back from there.
			const FString Name = FString::Printf(TEXT("SAPI voice: rate %d, volume %d: %s"), RateNow, VolumeNow, *Text);
			return FVeskAudioDevice::Play(Name, Wave) ? S_OK : E_FAIL;
		}

		// The audio device seam has no pause: the voice only keeps the state.
		virtual HRESULT Pause() override
		{
			bPaused = true;
			return S_OK;
		}
		virtual HRESULT Resume() override
		{
			bPaused = false;
			return S_OK;
		}

		virtual HRESULT SetRate(LONG RateAdjust) override
		{
			if (RateAdjust < -10 || RateAdjust > 10)
			{
				return E_INVALIDARG;
			}
			Rate = RateAdjust;
			return S_OK;
		}
		virtual HRESULT GetRate(LONG* pRateAdjust) override
		{
			if (!pRateAdjust)
			{
				return E_POINTER;
			}
			*pRateAdjust = Rate;
			return S_OK;
		}
		virtual HRESULT SetVolume(USHORT usVolume) override
		{
			if (usVolume > 100)
			{
				return E_INVALIDARG;
			}
			Volume = usVolume;
			return S_OK;
		}

	private:
		std::atomic<int32> References{1};
		std::atomic<int32> Rate{0};
		std::atomic<int32> Volume{100};
		std::atomic<bool> bPaused{false};
	};
}

HRESULT CoInitialize(void* pvReserved)
{
	if (!GComAvailable)
	{
		return E_FAIL;
	}
	// A second call on the same thread succeeds with S_FALSE and must be balanced too.
	return GComInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
	// A surplus call leaves the count at zero; a negative count would make the next CoInitialize
	// return S_FALSE.
	if (GComInitCount > 0)
	{
		--GComInitCount;
	}
}

HRESULT CoCreateInstance(REFCLSID rclsid, void* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
	if (!ppv)
	{
		return E_POINTER;
	}
	*ppv = nullptr;
	// From here on, a failed call leaves the caller's pointer null.
	if (GComInitCount == 0)
	{
		return CO_E_NOTINITIALIZED;
	}
	if (!SameGuid(rclsid, CLSID_SpVoice) || !GVoiceInstalled)
	{
		return REGDB_E_CLASSNOTREG;
	}
	if (!SameGuid(riid, IID_ISpVoice))
	{
		return E_NOINTERFACE;
	}
	*ppv = static_cast<ISpVoice*>(new FVeskSpVoice());
	// The caller holds the voice's only reference and gives it up with Release.
	return S_OK;
}

void VeskSetComAvailable(bool bAvailable)
{
	GComAvailable = bAvailable;
}

void VeskSetSpeechVoiceInstalled(bool bInstalled)
{
	GVoiceInstalled = bInstalled;
}
