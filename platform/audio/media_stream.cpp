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
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/midi_synth.h"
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

struct Decoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* audio = nullptr;
  AVCodecContext* video = nullptr;
  int audioIndex = -1, videoIndex = -1;
  SwrContext* resampler = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  bool monoSource = false;

  // The current frame resampled, appended to `out` as stereo; the frames added.
  int Resample(std::vector<float>* out) {
    int capacity = swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity <= 0) return 0;
    int channels = monoSource ? 1 : 2;
    std::vector<float> converted((size_t)capacity * channels);
    uint8_t* target = reinterpret_cast<uint8_t*>(converted.data());
    int n = swr_convert(resampler, &target, capacity, (const uint8_t**)frame->extended_data, frame->nb_samples);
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
  return !stereo->empty();
}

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
  uint64_t clock = 0;  // frames played since the start
  float gain = 1.0f;

  // The decoder and its queues, guarded by queueLock.
  std::thread decoder;
  std::mutex queueLock;
  std::condition_variable queueChanged;
  bool quit = false, decodeDone = false;
  std::deque<float> audio;
  std::deque<TimedFrame> video;
  VideoFrame due;
  bool dueFresh = false;
  std::atomic<bool> framePosted{false};

  void Post(UINT message) {
    if (listener && message) PostMessageA(listener, message, cookie, 0);
  }

  bool QueuesFull() const {
    bool audioFull = !hasAudio || audio.size() >= kAudioAheadFloats;
    bool videoFull = !hasVideo || video.size() >= kVideoAheadFrames;
    return (audioFull && videoFull) || video.size() >= kVideoHardCap;
  }

  void Push(std::unique_lock<std::mutex>& lock) {
    queueChanged.notify_all();
    queueChanged.wait(lock, [&] { return quit || !QueuesFull(); });
  }

  void DecodeAudioFrame(Decoder& d) {
    std::vector<float> out;
    if (d.Resample(&out) == 0) return;
    std::unique_lock<std::mutex> lock(queueLock);
    audio.insert(audio.end(), out.begin(), out.end());
    Push(lock);
  }

  void DecodeVideoFrame(Decoder& d) {
    AVFrame* f = d.frame;
    if (f->width <= 0 || f->height <= 0) return;
    d.scaler = sws_getCachedContext(d.scaler, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.scaler) return;
    TimedFrame timed;
    timed.frame.width = f->width;
    timed.frame.height = f->height;
    timed.frame.rgba.resize((size_t)f->width * f->height * 4);
    uint8_t* planes[1] = {timed.frame.rgba.data()};
    int strides[1] = {f->width * 4};
    sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    const AVStream* stream = d.format->streams[d.videoIndex];
    int64_t stamp = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : 0;
    int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    timed.seconds = (double)(stamp - origin) * av_q2d(stream->time_base);
    std::unique_lock<std::mutex> lock(queueLock);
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

  void DecodeLoop() {
    Decoder d;
    if (d.Open(path)) {
      while (av_read_frame(d.format, d.packet) >= 0) {
        AVCodecContext* codec = d.packet->stream_index == d.audioIndex   ? d.audio
                                : d.packet->stream_index == d.videoIndex ? d.video
                                                                         : nullptr;
        if (codec && avcodec_send_packet(codec, d.packet) == 0) Drain(d, codec, codec == d.audio);
        av_packet_unref(d.packet);
        std::lock_guard<std::mutex> lock(queueLock);
        if (quit) break;
      }
      for (AVCodecContext* codec : {d.audio, d.video}) {
        if (!codec) continue;
        avcodec_send_packet(codec, nullptr);
        Drain(d, codec, codec == d.audio);
      }
    }
    std::lock_guard<std::mutex> lock(queueLock);
    decodeDone = true;
    queueChanged.notify_all();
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
    quit = decodeDone = false;
    audio.clear();
    video.clear();
    dueFresh = false;
    decoder = std::thread([this] { DecodeLoop(); });
  }

  // How long the mixer waits for the decoder before it plays silence: the pull backend waits long,
  // so a test's render is exact; a device waits no longer than a fraction of its period.
  static std::chrono::milliseconds Patience() {
    return AudioIsPullBackend() ? std::chrono::milliseconds(3000) : std::chrono::milliseconds(5);
  }

  void Finish() {
    playing = false;
    atEnd = true;
    Post(endMessage);
  }

  void Mix(float* stereo, int frames) override {
    if (!playing) return;
    if (midi) {
      // In short steps, so the end of the file is found within a few milliseconds.
      for (int done = 0; done < frames && playing;) {
        int n = std::min(frames - done, 256);
        synth.RenderAdd(stereo + 2 * done, n, gain);
        clock += (uint64_t)n;
        done += n;
        if (!synth.Playing()) Finish();
      }
      return;
    }
    std::unique_lock<std::mutex> lock(queueLock);
    if (hasAudio) {
      int done = 0;
      while (done < frames) {
        if (audio.empty()) {
          if (decodeDone) break;
          if (!queueChanged.wait_for(lock, Patience(), [&] { return !audio.empty() || decodeDone; })) break;
          continue;
        }
        int n = std::min(frames - done, (int)(audio.size() / 2));
        for (int i = 0; i < 2 * n; ++i) stereo[2 * done + i] += audio[(size_t)i] * gain;
        audio.erase(audio.begin(), audio.begin() + 2 * n);
        done += n;
      }
      queueChanged.notify_all();
    }
    clock += (uint64_t)frames;
    if (hasVideo) {
      if (video.empty() && !decodeDone)
        queueChanged.wait_for(lock, Patience(), [&] { return !video.empty() || decodeDone; });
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
    }
    if (decodeDone && audio.empty() && video.empty()) Finish();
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
  bool restart;
  {
    std::lock_guard<std::mutex> lock(AudioLock());
    if (state_->playing) return;
    restart = !state_->started || state_->atEnd;
  }
  // The decoder thread is stopped and started outside the audio lock: the mixer may be waiting on it.
  if (restart && !state_->midi) state_->StartDecoder();
  std::lock_guard<std::mutex> lock(AudioLock());
  if (restart) {
    if (state_->midi) state_->synth.Start(state_->smf, 1);
    state_->clock = 0;
    state_->started = true;
    state_->atEnd = false;
  }
  state_->playing = true;
}

void MediaStream::Stop() {
  std::lock_guard<std::mutex> lock(AudioLock());
  state_->playing = false;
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
