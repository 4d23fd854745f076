// Stand-in for the engine's delegate handle and the interface every kind of
// delegate binding implements.
#pragma once

#include "CoreTypes.h"

// Names one binding: returned by a multicast Add, used to Remove it again.
// A default handle names nothing.
class FDelegateHandle
{
public:
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType);

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }

	bool operator==(const FDelegateHandle& Other) const { return ID == Other.ID; }
	bool operator!=(const FDelegateHandle& Other) const { return ID != Other.ID; }

	friend uint32 GetTypeHash(const FDelegateHandle& Handle)
	{
		return static_cast<uint32>(Handle.ID) ^ static_cast<uint32>(Handle.ID >> 32);
	}

private:
	uint64 ID = 0;
};

namespace VeskDelegates
{
	template <typename FuncType>
	class IInstance;

	// One binding: what to call and whether it may still be called.
	template <typename RetType, typename... ParamTypes>
	class IInstance<RetType(ParamTypes...)>
	{
	public:
		IInstance()
			: Handle(FDelegateHandle::GenerateNewHandle)
		{
		}
		virtual ~IInstance() = default;

		// False once the bound object is gone.
		virtual bool IsSafeToExecute() const = 0;
		// Only called when IsSafeToExecute said yes. A binding whose object dies
		// in between does nothing (and, with a result, asserts).
		virtual RetType Execute(ParamTypes... Params) const = 0;
		// The bound object, for RemoveAll and IsBoundToObject; null for free
		// functions and plain lambdas.
		virtual const void* GetObject() const { return nullptr; }

		const FDelegateHandle Handle;
	};
}
