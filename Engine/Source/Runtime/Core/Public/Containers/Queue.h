// Stand-in for the engine's unbounded lock-free queue: first in, first out.
// Spsc allows one producer thread and one consumer thread at the same time;
// Mpsc also lets several producers enqueue at once.
#pragma once

#include "CoreTypes.h"

#include <atomic>
#include <utility>

enum class EQueueMode
{
	Mpsc,
	Spsc,
};

template <typename T, EQueueMode Mode = EQueueMode::Spsc>
class TQueue
{
public:
	TQueue() : Head(new FNode()), Tail(Head.load()) {}
	~TQueue()
	{
		while (FNode* Node = Tail)
		{
			Tail = Node->Next.load(std::memory_order_relaxed);
			delete Node;
		}
	}
	TQueue(const TQueue&) = delete;
	TQueue& operator=(const TQueue&) = delete;

	bool Enqueue(const T& Item) { return Push(new FNode(Item)); }
	bool Enqueue(T&& Item) { return Push(new FNode(std::move(Item))); }

	// Moves the oldest item out; false when the queue is empty.
	bool Dequeue(T& OutItem)
	{
		FNode* Next = Tail->Next.load(std::memory_order_acquire);
		if (!Next)
		{
			return false;
		}
		OutItem = std::move(Next->Item);
		Next->Item = T();
		FNode* Old = Tail;
		Tail = Next;
		delete Old;
		return true;
	}

	bool IsEmpty() const { return Tail->Next.load(std::memory_order_acquire) == nullptr; }
	// The oldest item, or null when empty.
	T* Peek() const
	{
		FNode* Next = Tail->Next.load(std::memory_order_acquire);
		return Next ? &Next->Item : nullptr;
	}
	bool Pop()
	{
		T Ignored;
		return Dequeue(Ignored);
	}
	void Empty()
	{
		while (Pop())
		{
		}
	}

private:
	struct FNode
	{
		FNode() = default;
		explicit FNode(const T& InItem) : Item(InItem) {}
		explicit FNode(T&& InItem) : Item(std::move(InItem)) {}
		std::atomic<FNode*> Next{nullptr};
		T Item{};
	};

	bool Push(FNode* Node)
	{
		FNode* Previous = nullptr;
		if constexpr (Mode == EQueueMode::Mpsc)
		{
			Previous = Head.exchange(Node, std::memory_order_acq_rel);
		}
		else
		{
			Previous = Head.load(std::memory_order_relaxed);
			Head.store(Node, std::memory_order_relaxed);
		}
		Previous->Next.store(Node, std::memory_order_release);
		return true;
	}

	std::atomic<FNode*> Head;
	FNode* Tail;
};
