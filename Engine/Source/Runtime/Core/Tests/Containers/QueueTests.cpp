// The lock-free queue: first in, first out, items freed with the queue, and
// one producer and one consumer on two threads at once.
#include "Containers/Queue.h"
#include "Templates/SharedPointer.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Queue, FirstInFirstOutPeekAndEmpty)
{
	TQueue<int32> Queue;
	EXPECT_TRUE(Queue.IsEmpty());
	int32 Out = -1;
	// Dequeue reports an empty queue through its result, and Peek does so with a null pointer.
	EXPECT_FALSE(Queue.Dequeue(Out));
	EXPECT_EQ(Queue.Peek(), nullptr);
	for (int32 Value : {1, 2, 3})
	{
		Queue.Enqueue(Value);
	}
	ASSERT_NE(Queue.Peek(), nullptr);
	EXPECT_EQ(*Queue.Peek(), 1);
	ASSERT_TRUE(Queue.Dequeue(Out));
	EXPECT_EQ(Out, 1);
	ASSERT_TRUE(Queue.Dequeue(Out));
	EXPECT_EQ(Out, 2);
	// Item 3 is still queued here, so Empty has real work to do.
	Queue.Empty();
	EXPECT_TRUE(Queue.IsEmpty());
	EXPECT_FALSE(Queue.Dequeue(Out));
}

TEST(Queue, ItemsLeftInTheQueueAreReleasedWithIt)
{
	TSharedPtr<int32> Shared = MakeShared<int32>(5);
	{
		TQueue<TSharedPtr<int32>> Queue;
		Queue.Enqueue(Shared);
		Queue.Enqueue(Shared);
		TSharedPtr<int32> Out;
		ASSERT_TRUE(Queue.Dequeue(Out));
		// The three owners are Shared, Out and the item still queued. A dequeued slot that kept
		// its reference would make it four.
		EXPECT_EQ(Shared.GetSharedReferenceCount(), 3);
	}
	EXPECT_EQ(Shared.GetSharedReferenceCount(), 1);
}

TEST(Queue, OneProducerAndOneConsumerOnTwoThreads)
{
	constexpr int32 Count = 20000;
	// Spsc allows one enqueuing and one dequeuing thread, which are Producer and the test's own
	// thread.
	TQueue<int32, EQueueMode::Spsc> Queue;
	std::thread Producer([&Queue] {
		for (int32 Value = 0; Value < Count; ++Value)
		{
			Queue.Enqueue(Value);
		}
	});
	int32 Expected = 0;
	// A failed Dequeue just means the producer is behind, so the loop tries again. Expected
	// advances once per item, which exposes lost, repeated or reordered values.
	while (Expected < Count)
	{
		int32 Out = 0;
		if (Queue.Dequeue(Out))
		{
			ASSERT_EQ(Out, Expected);
			++Expected;
		}
	}
	// The producer uses Queue by reference, so it must finish before Queue goes out of scope.
	Producer.join();
	EXPECT_TRUE(Queue.IsEmpty());
}
