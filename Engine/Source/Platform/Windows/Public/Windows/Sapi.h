// Stand-in for the COM calls and the system speech voice ISpVoice (sapi.h,
// objbase.h) that the client's speech object makes.
//
// The voice speaks with the machine's espeak-ng voice into the audio device
// seam (ALSA, or the null device that waits out the sound and records what
// played, under the name "SAPI voice: rate R, volume V: <text>"): Speak with
// flags 0 returns once the speech has played. Rate runs
// from -10 to 10 (each step about a tenth of a factor three, as the platform
// voice does), volume from 0 to 100. COM is counted per thread: CoCreateInstance
// on a thread without CoInitialize fails, as it does on the platform.
#pragma once

#include "CoreTypes.h"

typedef int32 HRESULT;
typedef uint32 ULONG;
typedef uint32 DWORD;
typedef int32 LONG;
typedef uint16 USHORT;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_POINTER ((HRESULT)0x80004003)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

struct GUID
{
	uint32 Data1;
	uint16 Data2;
	uint16 Data3;
	uint8 Data4[8];
};
typedef GUID CLSID;
typedef GUID IID;
typedef const GUID& REFCLSID;
typedef const GUID& REFIID;

// 96749377-3391-11D2-9EE3-00C04F797396
extern const CLSID CLSID_SpVoice;
// 6C44DF74-72B9-4992-A1EC-EF996E0422D4
extern const IID IID_ISpVoice;

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Speak flags: 0 is synchronous; SPF_ASYNC is not supported here.
#define SPF_DEFAULT 0
#define SPF_ASYNC 1

class ISpVoice
{
public:
	virtual ULONG Release() = 0;
	virtual HRESULT Speak(const char16_t* pwcs, DWORD dwFlags, ULONG* pulStreamNumber) = 0;
	virtual HRESULT Pause() = 0;
	virtual HRESULT Resume() = 0;
	virtual HRESULT SetRate(LONG RateAdjust) = 0;
	virtual HRESULT GetRate(LONG* pRateAdjust) = 0;
	virtual HRESULT SetVolume(USHORT usVolume) = 0;

protected:
	virtual ~ISpVoice() = default;
};

HRESULT CoInitialize(void* pvReserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, void* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

// What a machine without COM or without a voice does, for tests: CoInitialize
// or CoCreateInstance of the voice fails while the switch is off.
void VeskSetComAvailable(bool bAvailable);
void VeskSetSpeechVoiceInstalled(bool bInstalled);
