/*
 * Checks the job queue's progress bar by painting it into an image and counting pixels in its two
 * colours. Most tests use a fixture that joins a real int parameter, a bar 200 pixels wide and a
 * clock moved by hand, so that a delay of a second passes without waiting. The last test leaves
 * the fixture aside, switches on asynchronous updates and checks on which thread a change made by
 * a worker reaches the bar.
 */
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/support/MessagePump.h"
#include "ui/player/JobQueueProgressBar.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A progress bar over a real int parameter and a clock the test moves by hand, rendered
    into an image to count its coloured pixels. */
struct ProgressBarFixture : public ::testing::Test
{
    ProgressBarFixture () : progress ("jobQueueProgress"), bar ([this] { return now; })
    {
        progress.minimum.set (0);
        progress.maximum.set (1);
        progress.value.set (1);
        bar.setSize (200, 6);
    }

    // Disconnects while the bar and the parameter both still exist, before any member is
    // destroyed.
    ~ProgressBarFixture () override { connector->disconnectAll (); }

    // The maximum goes first so that a value above the old one is in range when written, such as 3
    // of 10 after a maximum of 1.
    void set (int value, int maximum)
    {
        progress.maximum.set (maximum);
        progress.value.set (value);
    }

    /** Pixels of row 3 in the done and in the remaining colour. */
    std::pair<int, int> render ()
    {
        juce::Image image (juce::Image::ARGB, bar.getWidth (), bar.getHeight (), true);
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, false);
        }
        int done = 0, remaining = 0;
        for (int x = 0; x < image.getWidth (); ++x)
        {
            const auto argb = image.getPixelAt (x, 3).getARGB ();
            // Only exact matches count, so a blended pixel at the boundary would be in neither
            // total.
            done += argb == JobQueueProgressBar::doneColour ? 1 : 0;
            remaining += argb == JobQueueProgressBar::remainingColour ? 1 : 0;
        }
        return {done, remaining};
    }

    // Declared before the bar, whose clock callback reads it through this.
    juce::uint32 now = 5000;
    tvnControllableHandle::IntParamDefHandle progress;
    JobQueueProgressBar bar;
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{
        new tvnControllableToolbox::ControllableComponentConnector ()};
};

using Pixels = std::pair<int, int>;
} // namespace

TEST_F (ProgressBarFixture, ThreeOfTenFillsThreeTenthsInTheDoneColour)
{
    bar.connect (*connector, progress.def);
    set (3, 10);
    // 200 * 3 / 10 = 60 pixels done, leaving 140.
    EXPECT_EQ (render (), Pixels (60, 140));
}

TEST_F (ProgressBarFixture, AnIdleQueueOrAnUnconnectedBarDrawsNothing)
{
    set (3, 10);
    EXPECT_EQ (render (), Pixels (0, 0)); // not connected yet
    bar.connect (*connector, progress.def);
    set (1, 1);
    EXPECT_EQ (render (), Pixels (0, 0));
    // Value equal to maximum means idle, so 7 of 7 draws nothing rather than a full bar.
    set (7, 7);
    EXPECT_EQ (render (), Pixels (0, 0));
}

TEST_F (ProgressBarFixture, ASmallerFractionWaitsMoreThanASecondButZeroEmptiesAtOnce)
{
    bar.connect (*connector, progress.def);
    set (8, 10);
    EXPECT_EQ (render (), Pixels (160, 40));

    // Falling from 160 to 100 pixels is held back: the old width stays at 400 and at 1000 ms and
    // gives way at 1001.
    set (5, 10);
    now += 400;
    EXPECT_EQ (render (), Pixels (160, 40));
    now += 600; // exactly 1000 ms after the takeover: still waiting
    EXPECT_EQ (render (), Pixels (160, 40));
    now += 1;
    EXPECT_EQ (render (), Pixels (100, 100));

    // Zero skips that wait, showing an empty bar only 10 ms later.
    set (0, 10);
    now += 10;
    EXPECT_EQ (render (), Pixels (0, 200));
}

TEST_F (ProgressBarFixture, AZeroMaximumOrAValueAboveItDrawsNoWiderThanTheBar)
{
    bar.connect (*connector, progress.def);
    set (5, 10);
    progress.maximum.set (0); // a bound does not move the current value
    ASSERT_EQ (progress.def->getValue ()->getAsInt (), 5);
    EXPECT_EQ (render (), Pixels (200, 0));

    // 5 of 3 would come to 333 pixels, so the width has to be capped at 200.
    progress.maximum.set (3);
    EXPECT_EQ (render (), Pixels (200, 0));
}

TEST_F (ProgressBarFixture, ConnectRecordsTheBindingAndDisconnectAllRemovesTheListener)
{
    bar.connect (*connector, progress.def);
    EXPECT_EQ (connector->getNumBindings (), 1);
    EXPECT_TRUE (progress.def->hasListeners ());
    connector->disconnectAll ();
    EXPECT_FALSE (progress.def->hasListeners ());
}

namespace
{
/** Counts the change reports the bar gets and whether all came on the message thread. */
struct RepaintCounter : public JobQueueProgressBar
{
    using JobQueueProgressBar::JobQueueProgressBar;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p) override
    {
        JobQueueProgressBar::parameterChanged (p);
        ++changes;
        // Once false this stays false, so a single report on another thread is enough to fail the
        // test.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread ();
    }
    // Atomic because a report on the worker thread would write here while the test thread reads.
    std::atomic<int> changes{0};
    std::atomic<bool> onMessageThread{true};
};
} // namespace

TEST (ProgressBar, ConnectNotifiesOnceAndAWorkerThreadChangeArrivesOnTheMessageThread)
{
    tvnControllableHandle::IntParamDefHandle progress ("jobQueueProgress");
    progress.maximum.set (10);
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector (
        new tvnControllableToolbox::ControllableComponentConnector ());
    RepaintCounter bar;
    // The type instance is shared beyond this test, so the start is paired with a stop at the end.
    tvnControllableLib::ParameterTypeInt::instance->startAsyncUpdates ();

    bar.connect (*connector, progress.def);
    sonivo::test::pumpMessagesFor (100);
    // Connecting accounts for the first report, which is why the worker's change is awaited as the
    // second.
    EXPECT_EQ (bar.changes.load (), 1);

    std::thread worker ([&] { progress.value.set (4); });
    // The worker has ended before messages are pumped, so its change has to wait for the message
    // thread to deliver it.
    worker.join ();
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return bar.changes.load () >= 2; }));
    EXPECT_TRUE (bar.onMessageThread.load ());

    connector->disconnectAll ();
    tvnControllableLib::ParameterTypeInt::instance->stopAsyncUpdates ();
}
