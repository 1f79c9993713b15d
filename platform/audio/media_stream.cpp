// A media file in the mixer: FFmpeg demuxes and decodes ahead on a thread into an audio queue (stereo
// float at the mix rate) and a video queue (RGBA frames with their times); the mixer consumes the
// audio, counts the media clock and hands out video frames whose time has come. MIDI files play on
// the synthesizer instead.
#include "platform/audio/media_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/midi_synth.h"
#include "platform/audio/video_scale.h"
#include "platform/win/log_echo.h"
#include "platform/win/messages.h"
#include "platform/win/path_resolve.h"

namespace {

constexpr size_t kAudioAheadFloats = 2 * kMixRate * 2;  // two seconds decoded ahead
constexpr size_t kVideoAheadFrames = 8;
constexpr size_t kVideoHardCap = 30;

struct TimedFrame {
  double seconds = 0;
  VideoFrame frame;
};

// The first `limit` bytes of a file (all of a shorter one).
bool ReadFileStart(const std::string& path, std::vector<uint8_t>* bytes, size_t limit) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t chunk[65536];
  size_t n;
  while (bytes->size() < limit && (n = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes->size()), f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

// An ASX metafile names its media in <ref href="...">; the first entry is the one played.
bool ResolveAsx(const std::string& asxPath, std::string* target) {
  std::vector<uint8_t> bytes;
  if (!ReadFileStart(asxPath, &bytes, 1 << 16)) return false;
  std::string text(bytes.begin(), bytes.end());
  std::string lower = text;
  for (char& c : lower) c = (char)std::tolower((unsigned char)c);
  size_t start = lower.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string::npos || lower.compare(start, 4, "<asx") != 0) return false;
  size_t ref = lower.find("<ref");
  if (ref == std::string::npos) return false;
  size_t href = lower.find("href", ref);
  if (href == std::string::npos) return false;
  size_t quote = lower.find_first_of("\"'", href);
  if (quote == std::string::npos) return false;
  size_t end = lower.find(lower[quote], quote + 1);
  if (end == std::string::npos) return false;
  std::string name = text.substr(quote + 1, end - quote - 1);
  bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
  std::string joined = absolute ? name : HostParent(asxPath) + "/" + name;
  return ResolveUtf8Path(joined, PathTarget::Existing, *target);
}

// FFmpeg's own messages, warnings and worse, go to the log's stderr copy one line each. A message may
// come in pieces; each thread gathers its own until the line feed.
void FfmpegLogLine(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_WARNING) return;
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char piece[1024];
  av_log_format_line2(context, level, format, arguments, piece, sizeof piece, &printPrefix);
  pending += piece;
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
    EchoLibraryLine("FFmpeg", pending.substr(0, end).c_str());
}

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(FfmpegLogLine); });
}

struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* audio = nullptr;
  AVCodecContext* video = nullptr;
  int audioIndex = -1, videoIndex = -1;
  SwrContext* resampler = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* rgba = nullptr;  // the scaler's target, kept while the frame size stays
  bool monoSource = false;

  // The current frame resampled (with `flush`, what the resampler still holds at the end instead),
  // appended to `out` as stereo; the frames added.
  int Resample(std::vector<float>* out, bool flush = false) {
    const int inSamples = flush ? 0 : frame->nb_samples;
    // swr_get_out_samples: an upper bound of what this call may write, buffered samples included.
    int capacity = swr_get_out_samples(resampler, inSamples);
    if (capacity <= 0) return 0;
    int channels = monoSource ? 1 : 2;
    std::vector<float> converted((size_t)capacity * channels);
    uint8_t* target = reinterpret_cast<uint8_t*>(converted.data());
    int n = swr_convert(resampler, &target, capacity, flush ? nullptr : (const uint8_t**)frame->extended_data,
                        inSamples);
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) {
      out->push_back(converted[(size_t)(i * channels)]);
      out->push_back(converted[(size_t)(i * channels + channels - 1)]);
    }
    return n;
  }

  ~Decoder() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&rgba);
  }

  // The current video frame as tight RGBA rows.
  bool ScaleFrame(VideoFrame* out) {
    if (frame->width <= 0 || frame->height <= 0) return false;
    if (!rgba && !(rgba = av_frame_alloc())) return false;
    if (rgba->width != frame->width || rgba->height != frame->height || !rgba->data[0]) {
      av_frame_unref(rgba);
      if (!AllocScaleTarget(rgba, frame->width, frame->height)) return false;
    }
    if (!ScaleToRgba(&scaler, frame, rgba)) return false;
    out->width = frame->width;
    out->height = frame->height;
    CopyVisibleRows(rgba, &out->rgba);
    return true;
  }

  AVCodecContext* OpenCodec(int index) {
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    context->thread_count = 1;
    if (avcodec_parameters_to_context(context, parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    return context;
  }

  bool Open(const std::string& path) {
    RouteFfmpegLog();
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (audioIndex >= 0 && !(audio = OpenCodec(audioIndex))) audioIndex = -1;
    if (videoIndex >= 0 && !(video = OpenCodec(videoIndex))) videoIndex = -1;
    if (audio) {
      if (audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&audio->ch_layout, audio->ch_layout.nb_channels);
      // Mono is resampled as mono and sent to both sides at full level (a mixing matrix would lower it).
      monoSource = audio->ch_layout.nb_channels == 1;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO, mono = AV_CHANNEL_LAYOUT_MONO;
      if (swr_alloc_set_opts2(&resampler, monoSource ? &mono : &stereo, AV_SAMPLE_FMT_FLT, kMixRate, &audio->ch_layout,
                              audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler) < 0) {
        avcodec_free_context(&audio);
        audioIndex = -1;
      }
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    return (audio || video) && packet && frame;
  }

  double Length() const { return format && format->duration > 0 ? format->duration / (double)AV_TIME_BASE : 0; }
};

}  // namespace

bool DecodeWholeAudioFile(const std::string& hostPath, std::vector<float>* stereo) {
  Decoder d;
  if (!d.Open(hostPath) || !d.audio) return false;
  stereo->clear();
  auto drain = [&] {
    while (avcodec_receive_frame(d.audio, d.frame) == 0) {
      d.Resample(stereo);
      av_frame_unref(d.frame);
    }
  };
  while (av_read_frame(d.format, d.packet) >= 0) {
    if (d.packet->stream_index == d.audioIndex && avcodec_send_packet(d.audio, d.packet) == 0) drain();
    av_packet_unref(d.packet);
  }
  avcodec_send_packet(d.audio, nullptr);
  drain();
  d.Resample(stereo, true);
  return !stereo->empty();
}

// The end notice of a file that loops goes this long before its last sample (MIDI: its last tick),
// so that the window's parent can ask for the next play while the tail still plays, and the next
// play follows the last sample without a gap.
constexpr double kEndNoticeLead = 0.25;

struct MediaStreamState final : MixSource {
  std::string path;
  bool midi = false, hasAudio = false, hasVideo = false;
  double length = 0;
  std::vector<uint8_t> smf;
  MidiSynth synth;

  HWND listener = nullptr;
  UINT endMessage = 0, frameMessage = 0;
  WPARAM cookie = 0;
  int videoWidth = 0, videoHeight = 0;

  // Guarded by the audio lock.
  bool playing = false, started = false, atEnd = false;
  bool endPosted = false;      // the end notice of the pass that plays has gone
  bool restartQueued = false;  // the next play follows the last sample of this one
  uint64_t clock = 0;          // frames played since the start of this pass
  float gain = 1.0f;

  // The decoder and its queues, guarded by queueLock. A file without video is decoded pass after
  // pass: once a pass is decoded to its end, the decoder reads the file again from the start into
  // `nextAudio`, which becomes the queue of the next play the moment the last sample has played.
  std::thread decoder;
  std::mutex queueLock;
  std::condition_variable queueChanged;
  bool quit = false;
  int decoderPass = 0;   // the pass the decoder reads
  int decodedPass = -1;  // the last pass decoded to its end
  int playingPass = 0;   // the pass `audio` and `video` hold
  std::deque<float> audio, nextAudio;
  std::deque<TimedFrame> video;
  double videoEnd = 0;   // when the last decoded frame stops showing (its time plus its duration)
  VideoFrame due;
  bool dueFresh = false;
  std::atomic<bool> framePosted{false};

  bool PassesAhead() const { return !midi && !hasVideo; }
  bool PassDecoded() const { return decodedPass >= playingPass; }

  void Post(UINT message) {
    if (listener && message) PostMessageA(listener, message, cookie, 0);
  }

  bool QueuesFull() const {
    if (decoderPass > playingPass) return nextAudio.size() >= kAudioAheadFloats;
    bool audioFull = !hasAudio || audio.size() >= kAudioAheadFloats;
    bool videoFull = !hasVideo || video.size() >= kVideoAheadFrames;
    return (audioFull && videoFull) || video.size() >= kVideoHardCap;
  }

  void Push(std::unique_lock<std::mutex>& lock) {
    queueChanged.notify_all();
    queueChanged.wait(lock, [&] { return quit || !QueuesFull(); });
  }

  void QueueAudio(const std::vector<float>& out) {
    if (out.empty()) return;
    std::unique_lock<std::mutex> lock(queueLock);
    std::deque<float>& target = decoderPass > playingPass ? nextAudio : audio;
    target.insert(target.end(), out.begin(), out.end());
    Push(lock);
  }

  void DecodeAudioFrame(Decoder& d, bool flush = false) {
    std::vector<float> out;
    d.Resample(&out, flush);
    QueueAudio(out);
  }

  void DecodeVideoFrame(Decoder& d) {
    AVFrame* f = d.frame;
    TimedFrame timed;
    if (!d.ScaleFrame(&timed.frame)) return;
    const AVStream* stream = d.format->streams[d.videoIndex];
    int64_t stamp = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : 0;
    int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    timed.seconds = (double)(stamp - origin) * av_q2d(stream->time_base);
    // A frame shows until the next one is due; the last one for its own duration.
#if LIBAVUTIL_VERSION_MAJOR >= 58
    int64_t ticks = f->duration;
#else
    int64_t ticks = f->pkt_duration;
#endif
    double duration = ticks > 0 ? (double)ticks * av_q2d(stream->time_base) : 0;
    if (duration <= 0 && stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
      duration = av_q2d(av_inv_q(stream->avg_frame_rate));
    std::unique_lock<std::mutex> lock(queueLock);
    videoEnd = std::max(videoEnd, timed.seconds + duration);
    video.push_back(std::move(timed));
    Push(lock);
  }

  void Drain(Decoder& d, AVCodecContext* codec, bool isAudio) {
    while (avcodec_receive_frame(codec, d.frame) == 0) {
      if (isAudio) DecodeAudioFrame(d);
      else DecodeVideoFrame(d);
      av_frame_unref(d.frame);
      std::lock_guard<std::mutex> lock(queueLock);
      if (quit) return;
    }
  }

  // One pass over the file; false when the decoder is to stop.
  bool DecodePass() {
    Decoder d;
    if (!d.Open(path)) return false;
    while (av_read_frame(d.format, d.packet) >= 0) {
      AVCodecContext* codec = d.packet->stream_index == d.audioIndex   ? d.audio
                              : d.packet->stream_index == d.videoIndex ? d.video
                                                                       : nullptr;
      if (codec && avcodec_send_packet(codec, d.packet) == 0) Drain(d, codec, codec == d.audio);
      av_packet_unref(d.packet);
      std::lock_guard<std::mutex> lock(queueLock);
      if (quit) return false;
    }
    for (AVCodecContext* codec : {d.audio, d.video}) {
      if (!codec) continue;
      avcodec_send_packet(codec, nullptr);
      Drain(d, codec, codec == d.audio);
    }
    if (d.audio) DecodeAudioFrame(d, true);  // what the resampler still holds
    std::lock_guard<std::mutex> lock(queueLock);
    return !quit;
  }

  void DecodeLoop() {
    for (;;) {
      bool more = DecodePass();
      std::unique_lock<std::mutex> lock(queueLock);
      decodedPass = decoderPass;
      queueChanged.notify_all();
      if (!more || !PassesAhead()) return;
      // At most one pass ahead of the one that plays.
      queueChanged.wait(lock, [&] { return quit || playingPass >= decoderPass; });
      if (quit) return;
      ++decoderPass;
    }
  }

  void StopDecoder() {
    if (!decoder.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(queueLock);
      quit = true;
    }
    queueChanged.notify_all();
    decoder.join();
  }

  void StartDecoder() {
    StopDecoder();
    std::lock_guard<std::mutex> lock(queueLock);
    quit = false;
    decoderPass = playingPass = 0;
    decodedPass = -1;
    audio.clear();
    nextAudio.clear();
    video.clear();
    videoEnd = 0;
    dueFresh = false;
    decoder = std::thread([this] { DecodeLoop(); });
  }

  // The next pass, read ahead by the decoder, becomes the one that plays. Queue lock held.
  void PromoteNextPass() {
    ++playingPass;
    audio.swap(nextAudio);
    nextAudio.clear();
    queueChanged.notify_all();
  }

  // A new play of the file from its start, at once: audio and MIDI only (no restart of the decoder).
  // Audio lock held.
  void BeginNextPass() {
    clock = 0;
    endPosted = restartQueued = atEnd = false;
    playing = true;
  }

  // How long the mixer waits for the decoder before it plays silence: the pull backend waits long,
  // so a test's render is exact; a device waits no longer than a fraction of its period.
  static std::chrono::milliseconds Patience() {
    return AudioIsPullBackend() ? std::chrono::milliseconds(3000) : std::chrono::milliseconds(5);
  }

  void PostEndNotice() {
    if (endPosted) return;
    endPosted = true;
    Post(endMessage);
  }

  void Finish() {
    playing = false;
    atEnd = true;
    PostEndNotice();
  }

  void MixMidi(float* stereo, int frames) {
    // In short steps, so the end of the file is found within a few milliseconds.
    for (int done = 0; done < frames && playing;) {
      int n = std::min(frames - done, 256);
      synth.RenderAdd(stereo + 2 * done, n, gain);
      clock += (uint64_t)n;
      done += n;
      if (synth.SecondsToEnd() <= kEndNoticeLead) PostEndNotice();
      if (!synth.Ended()) continue;
      if (restartQueued) {
        synth.PlayAgain(smf, 1);  // the notes of the last play ring out under the new one
        BeginNextPass();
      } else if (!synth.Playing()) {
        Finish();
      }
    }
  }

  // Audio frames into `stereo`; false when the pass that plays has no more (its end). The media clock
  // runs on through the whole block (a video may last longer than its sound).
  bool MixAudio(std::unique_lock<std::mutex>& lock, float* stereo, int frames) {
    int passStart = 0;  // where in the block the pass that plays began
    bool left = true;
    for (int done = 0; done < frames && left;) {
      if (audio.empty()) {
        if (!PassDecoded()) {
          if (!queueChanged.wait_for(lock, Patience(), [&] { return !audio.empty() || PassDecoded(); })) break;
          continue;
        }
        if (!restartQueued || !PassesAhead()) {
          left = false;
          break;
        }
        // The next play follows at this very frame, from the pass the decoder read ahead.
        PromoteNextPass();
        BeginNextPass();
        passStart = done;
        continue;
      }
      int n = std::min(frames - done, (int)(audio.size() / 2));
      for (int i = 0; i < 2 * n; ++i) stereo[2 * done + i] += audio[(size_t)i] * gain;
      audio.erase(audio.begin(), audio.begin() + 2 * n);
      done += n;
    }
    clock += (uint64_t)(frames - passStart);
    return left;
  }

  void Mix(float* stereo, int frames) override {
    if (!playing) return;
    if (midi) {
      MixMidi(stereo, frames);
      return;
    }
    std::unique_lock<std::mutex> lock(queueLock);
    bool audioLeft = true;
    if (hasAudio) {
      audioLeft = MixAudio(lock, stereo, frames);
      queueChanged.notify_all();
    } else {
      clock += (uint64_t)frames;
    }
    if (hasVideo) {
      if (video.empty() && !PassDecoded())
        queueChanged.wait_for(lock, Patience(), [&] { return !video.empty() || PassDecoded(); });
      double now = (double)clock / kMixRate;
      bool fresh = false;
      while (!video.empty() && video.front().seconds <= now) {
        due = std::move(video.front().frame);
        video.pop_front();
        fresh = true;
      }
      if (fresh) {
        dueFresh = true;
        queueChanged.notify_all();
        if (!framePosted.exchange(true)) Post(frameMessage);
      }
      // The last frame shows for its duration, and a video with sound lasts as long as its sound.
      bool framesLeft = !PassDecoded() || !video.empty() || now < videoEnd;
      if (!framesLeft && (!hasAudio || !audioLeft)) Finish();
      return;
    }
    if (!audioLeft) {
      Finish();
      return;
    }
    // The tail: what is left of a pass decoded to its end. The pull backend waits until the decoder
    // tells whether this is the tail, so that a test's render is exact.
    const size_t leadFrames = (size_t)(kEndNoticeLead * kMixRate);
    if (!PassDecoded() && audio.size() / 2 <= leadFrames && AudioIsPullBackend())
      queueChanged.wait_for(lock, Patience(), [&] { return PassDecoded() || audio.size() / 2 > leadFrames; });
    if (PassDecoded() && audio.size() / 2 <= leadFrames) PostEndNotice();
  }
};

MediaStream::MediaStream() : state_(new MediaStreamState) {
  AudioAttach();
  std::lock_guard<std::mutex> lock(AudioLock());
  AudioAddSource(state_);
}

MediaStream::~MediaStream() {
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    AudioRemoveSource(state_);
  }
  state_->StopDecoder();
  AudioDetach();
  delete state_;
}

bool MediaStream::Open(const std::string& hostPath) {
  std::string path = hostPath;
  std::string target;
  if (ResolveAsx(hostPath, &target)) path = target;
  // MIDI is told by its first bytes; only then is the whole file read.
  std::vector<uint8_t> head;
  if (!ReadFileStart(path, &head, 16)) return false;
  bool midiHead = (head.size() >= 4 && std::memcmp(head.data(), "MThd", 4) == 0) ||
                  (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "RMID", 4) == 0);
  if (midiHead && ReadFileStart(path, &head, 16 << 20) && ExtractStandardMidi(head, &state_->smf)) {
    if (!state_->synth.Open()) return false;
    state_->midi = true;
    state_->hasAudio = true;
    state_->path = path;
    return true;
  }
  Decoder probe;
  if (!probe.Open(path)) return false;
  state_->path = path;
  state_->hasAudio = probe.audio != nullptr;
  state_->hasVideo = probe.video != nullptr;
  state_->length = probe.Length();
  if (probe.video) {
    state_->videoWidth = probe.video->width;
    state_->videoHeight = probe.video->height;
  }
  return true;
}

bool MediaStream::HasVideo() const { return state_->hasVideo; }

void MediaStream::VideoSize(int* width, int* height) const {
  *width = state_->videoWidth;
  *height = state_->videoHeight;
}

void MediaStream::SetListener(HWND window, UINT endMessage, UINT frameMessage, WPARAM cookie) {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->cookie = cookie;
  state_->listener = window;
  state_->endMessage = endMessage;
  state_->frameMessage = frameMessage;
}

void MediaStream::Play() {
  if (state_->path.empty()) return;
  MediaStreamState* s = state_;
  bool restart;
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    // Asked again while the tail of a play sounds: the next play follows its last sample.
    if (s->playing) {
      if (s->endPosted) s->restartQueued = true;
      return;
    }
    restart = !s->started || s->atEnd;
    if (restart && s->started && s->PassesAhead()) {
      // The decoder has read the next pass ahead: it plays from the next mixed frame.
      std::lock_guard<std::mutex> queue(s->queueLock);
      s->PromoteNextPass();
      s->BeginNextPass();
      return;
    }
  }
  // The decoder thread is stopped and started outside the audio lock: the mixer may be waiting on it.
  if (restart && !s->midi) s->StartDecoder();
  std::lock_guard<std::mutex> lock(AudioLock());
  if (restart) {
    if (s->midi) s->synth.Start(s->smf, 1);
    s->started = true;
    s->BeginNextPass();
  }
  s->playing = true;
}

void MediaStream::Stop() {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->playing = false;
  state_->restartQueued = false;
}

void MediaStream::PlayToEnd() {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->restartQueued = false;
}

bool MediaStream::InTail() const {
  std::lock_guard<std::mutex> lock(AudioLock());
  return state_->playing && state_->endPosted;
}

bool MediaStream::Playing() const {
  std::lock_guard<std::mutex> lock(AudioLock());
  return state_->playing;
}

void MediaStream::SetGain(float gain) {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->gain = gain < 0 ? 0 : gain;
}

bool MediaStream::TakeDueFrame(VideoFrame* frame) {
  state_->framePosted = false;
  std::lock_guard<std::mutex> lock(state_->queueLock);
  if (!state_->dueFresh) return false;
  state_->dueFresh = false;
  *frame = state_->due;
  return true;
}

double MediaStream::LengthSeconds() const { return state_->length; }
