// A take of a click loop played by a JACK client (the LV2 in jalv) under a JACK transport with
// a tempo map: this program is the transport's timebase master, telling the tempo of each
// period's first frame and the exact beat position of the map (in bars, beats and ticks, as
// JACK does), sends the loop's note at its frame and records the client's output by transport
// frame. It then checks every click against the host's grid: beat k of the loop is due where
// the beat position reaches the note's plus k, and each click must start within 1 ms of it,
// from the period that tells of a change on.
//
//   jack_tempo_take <MIDI input port> <audio output port> <row> [WAV file]
//
// Rows: "steady" (100 bpm: whether the loop plays on the beat yet), "inside" (100 -> 140 bpm
// inside a period, the note before it), "after" (140 -> 90 bpm inside a period, the note
// 0.3 s after it), "ramp" (100 -> 140 bpm over two bars, moving every period).
// Exit status: 0 every click on the grid; 3 the first click is missing or off (the loop is not
// ready, a caller may try again); 1 a click off the grid; 2 a usage or JACK error.

#include "tests/plugin/HeardClick.h"
#include "tests/plugin/HostTempoMap.h"
#include "tests/support/WavFiles.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using sonivo::test::TempoMap;

/** What one row plays: the map, the note's frame, where the change is told and how long the
    take runs. */
struct Take
{
    TempoMap map;
    jack_nframes_t note = 0, told = 0, frames = 0, change = 0;
};

Take makeTake (const std::string& row, double rate, jack_nframes_t period)
{
    Take take;
    const auto at = [&] (double seconds) { return (jack_nframes_t)std::lround (seconds * rate); };
    // A change a little over a second in, inside its period.
    const jack_nframes_t change = (at (1.2) / period) * period + period / 2 + 37;
    const jack_nframes_t told = (change / period + 1) * period;
    if (row == "steady")
    {
        take.map = TempoMap::constant (100.0, rate);
        take.note = at (0.1);
        take.frames = take.note + at (2.2);
        return take;
    }
    take.change = change;
    take.told = told;
    if (row == "inside")
    {
        take.map = TempoMap::step (100.0, change, 140.0, rate);
        take.note = change - at (0.9);
        take.frames = change + at (3.0);
    }
    else if (row == "after")
    {
        take.map = TempoMap::step (140.0, change, 90.0, rate);
        take.note = change + at (0.3);
        take.frames = change + at (4.0);
    }
    else if (row == "ramp")
    {
        take.map = TempoMap::ramp (100.0, change, 140.0, change + 4.0 * rate, rate);
        take.note = change - at (0.9);
        take.frames = change + at (6.0);
    }
    return take;
}

constexpr double ticksPerBeat = 1.0e6;

struct Session
{
    Take take;
    jack_client_t* transport = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* notes = nullptr;
    jack_port_t* input = nullptr;
    std::vector<float> recording;
    std::atomic<jack_nframes_t> recordedUpTo{0};
};

/** Fills the next period's position from the map: its tempo at the period's first frame and
    the exact beat position there. */
void timebase (jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void* arg)
{
    const auto& take = static_cast<Session*> (arg)->take;
    const double beat = take.map.beatAt ((double)pos->frame);
    const auto whole = (long)std::floor (beat);
    pos->valid = JackPositionBBT;
    pos->beats_per_bar = 4.0f;
    pos->beat_type = 4.0f;
    pos->ticks_per_beat = ticksPerBeat;
    pos->beats_per_minute = take.map.tempoAt ((double)pos->frame);
    pos->bar = (int32_t)(whole / 4) + 1;
    pos->beat = (int32_t)(whole % 4) + 1;
    pos->tick = (int32_t)((beat - (double)whole) * ticksPerBeat);
    pos->bar_start_tick = (double)(whole / 4) * 4.0 * ticksPerBeat;
}

int sendNotes (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    void* buffer = jack_port_get_buffer (s.notes, frames);
    jack_midi_clear_buffer (buffer);
    jack_position_t pos;
    if (jack_transport_query (s.transport, &pos) != JackTransportRolling)
        return 0;
    const auto send = [&] (jack_nframes_t at, unsigned char status, unsigned char velocity)
    {
        if (at >= pos.frame && at < pos.frame + frames)
        {
            const unsigned char message[3] = {status, 36, velocity};
            jack_midi_event_write (buffer, at - pos.frame, message, 3);
        }
    };
    send (s.take.note, 0x90, 127);
    send (s.take.frames - frames, 0x80, 0);
    return 0;
}

int record (jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*> (arg);
    jack_position_t pos;
    if (jack_transport_query (s.recorder, &pos) != JackTransportRolling)
        return 0;
    const auto* in = static_cast<const float*> (jack_port_get_buffer (s.input, frames));
    for (jack_nframes_t i = 0; i < frames && pos.frame + i < s.recording.size (); ++i)
        s.recording[pos.frame + i] = in[i];
    s.recordedUpTo.store (pos.frame + frames);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: jack_tempo_take <MIDI input port> <audio output port> <row> [WAV file]\n";
        return 2;
    }
    Session s;
    jack_status_t status;
    s.transport = jack_client_open ("sonivo-take", JackNoStartServer, &status);
    s.recorder = jack_client_open ("sonivo-take-recorder", JackNoStartServer, &status);
    if (s.transport == nullptr || s.recorder == nullptr)
    {
        std::cerr << "cannot open the JACK clients\n";
        return 2;
    }
    const double rate = jack_get_sample_rate (s.transport);
    s.take = makeTake (argv[3], rate, jack_get_buffer_size (s.transport));
    if (s.take.frames == 0)
    {
        std::cerr << "no row " << argv[3] << "\n";
        return 2;
    }
    s.recording.assign (s.take.frames, 0.0f);
    s.notes = jack_port_register (s.transport, "notes", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    s.input = jack_port_register (s.recorder, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (s.transport, sendNotes, &s);
    jack_set_process_callback (s.recorder, record, &s);
    if (s.notes == nullptr || s.input == nullptr || jack_set_timebase_callback (s.transport, 0, timebase, &s) != 0 ||
        jack_activate (s.transport) != 0 || jack_activate (s.recorder) != 0 ||
        jack_connect (s.transport, jack_port_name (s.notes), argv[1]) != 0 ||
        jack_connect (s.recorder, argv[2], jack_port_name (s.input)) != 0)
    {
        std::cerr << "cannot set up the take's ports, connections or timebase\n";
        return 2;
    }

    jack_transport_locate (s.transport, 0);
    jack_transport_start (s.transport);
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (120);
    while (s.recordedUpTo.load () < s.take.frames && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    jack_transport_stop (s.transport);
    jack_release_timebase (s.transport);
    jack_client_close (s.recorder);
    jack_client_close (s.transport);
    if (s.recordedUpTo.load () < s.take.frames)
    {
        std::cerr << "the transport did not play the take within 120 s\n";
        return 2;
    }

    juce::AudioBuffer<float> audio (1, (int)s.recording.size ());
    audio.copyFrom (0, 0, s.recording.data (), (int)s.recording.size ());
    if (argc > 4)
        sonivo::test::writeWavFile (
            juce::File::getCurrentWorkingDirectory ().getChildFile (argv[4]), audio, rate, 24);

    const double noteBeat = s.take.map.beatAt ((double)s.take.note);
    int off = 0, checked = 0;
    for (int k = 0;; ++k)
    {
        const double due = s.take.map.frameOfBeat (noteBeat + k);
        if (due + 0.01 * rate >= (double)s.take.frames)
            break;
        if (s.take.change > 0 && due > s.take.change && due < s.take.told)
            continue; // before the period that tells of the change
        const int onset = sonivo::test::hearClick (audio, due, rate).onset;
        const bool onGrid = onset >= 0 && std::abs (onset - due) <= 0.001 * rate;
        std::cout << "beat " << k << ": due " << due << ", heard " << onset << (onGrid ? "" : "  OFF")
                  << "\n";
        if (k == 0 && !onGrid)
        {
            std::cerr << "the loop's first click is not on the note's frame: not ready\n";
            return 3;
        }
        ++checked;
        off += onGrid ? 0 : 1;
    }
    if (off > 0 || checked < 4)
    {
        std::cerr << off << " of " << checked << " clicks off the host's grid\n";
        return 1;
    }
    return 0;
}
