// SPDX-License-Identifier: MIT
// What the native hosts (the window and the command line) say to a person,
// in English or French: every text once, by an id, in both languages. The
// session code's texts are here too; the page, which shares that code,
// says them in English. The program's own French on the VGA screen is not
// here; it stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum class Language : uint8_t { English, French };

// The language the desktop asks for: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty (null for one unset); French when it
// starts with "fr", English otherwise.
Language LanguageOf(const char* lcAll, const char* lcMessages, const char* lang);
// The run's language, from its environment, read once (by whichever
// thread asks first).
Language HostLanguage();
// For a test, before any other thread speaks: the language every later Say
// speaks.
void SetHostLanguage(Language language);

enum class Text : uint16_t {
    // What the session code says, which the page shares: a script or a file
    // refused, a replay's check, a recording that cannot be written. First,
    // so that the page's catalogue is these rows alone.
    Quoted,
    ScriptArgumentMissing,
    ScriptArgumentExtra,
    ScriptKeyForms,
    ScriptOutOfRange,
    ScriptButtonCount,
    ScriptCharacterCode,
    ScriptScanCode,
    ScriptBadNumber,
    ScriptUnknownMouse,
    ScriptBadClock,
    ScriptUnknownButton,
    ScriptUnknownKey,
    ScriptNulInFileName,
    ScriptUnknownDump,
    ScriptUnknownCommand,
    ScriptMachineLineLate,
    ReadsFormats,
    FormatNotANumber,
    FormatZero,
    FormatNewer,
    FileLargerThan,
    KindScript,
    KindRecording,
    KindPicture,
    Mebibytes,
    SessionLargerThan,
    NotARecording,
    CompressedDataDamaged,
    SessionChunkDamaged,
    SessionOfNewerKind,
    SessionChunkFault,
    PictureDiffersAt,
    RecordingGoesOnUnrecorded,
    ScriptRanOut,
    // The page's own, about what it was given.
    PageTheFile,
    PageNotANumber,
    PageReplaySpeed,
    PageRunAhead,
    PagePictureScale,
    PageNotAClock,
    PageCannotReplay,
    PageReplayStoppedThere,
    PageLiveFollowedNoFurther,
    // The command line and its options.
    SeeHelp,
    HelpUsage,
    HelpFooter,
    OptionNeedsValue,
    OptionNeedsFileName,
    OptionNotANumber,
    UnknownOption,
    UnexpectedArgument,
    OptionTakesNoValue,
    OptionForTheWindow,
    ReplayForTheWindow,
    TimelapseGivenTwice,
    TimelapseExtension,
    CannotWriteTimelapse,
    MouseKind,
    ClockTime,
    MouseSpeedValue,
    MouseSpeedWithoutCapture,
    ClipFormat,
    ContinueWhich,
    ReplayAndContinue,
    SpeedHeadless,
    GifScaleHeadless,
    AllowDumpsWindow,
    HeadlessNeedsScript,
    // --help, an option each.
    HelpHeadless,
    HelpScript,
    HelpAllowDumps,
    HelpHeap,
    HelpMouse,
    HelpMouseButtons,
    HelpClock,
    HelpScale,
    HelpAspect,
    HelpFullscreen,
    HelpMouseCapture,
    HelpMouseSpeed,
    HelpRecord,
    HelpNoRecord,
    HelpLive,
    HelpReplay,
    HelpSpeed,
    HelpRunAhead,
    HelpGif,
    HelpTimelapse,
    HelpGifScale,
    HelpClipFormat,
    HelpSaveDir,
    HelpPngScale,
    HelpContinue,
    HelpSessions,
    HelpHelp,
    HelpVersion,
    // Sessions: continued, kept, listed.
    NoKeptSessionNumbered,
    NoSessionToContinue,
    TheSessionsFolder,
    PassingOverUnreadable,
    PassingOverEmpty,
    CannotWriteRecording,
    KeptInFolder,
    DrawingKept,
    CannotKeepSession,
    CannotKeepSessionIn,
    SnapshotsUnfit,
    SessionsNone,
    SessionsHeading,
    SessionsBegan,
    SessionsDrawn,
    SessionsOpen,
    SessionsStrokes,
    SessionsSize,
    SessionsUnreadable,
    // The window.
    CannotOpenWindow,
    NoDisplayFound,
    DisplayClosed,
    ScaleDoesNotFit,
    TitleMouseCaptured,
    TitleClickToCapture,
    TitleReplaying,
    TitleRecording,
    Saved,
    SavedIn,
    ScreenshotNotSaved,
    ClipNotWritten,
    ClipNotStarted,
    ReplayStoppedNotice,
    // Files and streams.
    CannotWrite,
    CannotWriteClipIn,
    ClipRecording,
    TimelapseStops,
    CannotWriteOutput,
    CannotWriteOutputWhy,
    ScriptWritesFiles,
    ScriptTooLarge,
    // A drawing sent live (--live URL).
    LiveNotAnAddress,
    LiveNoHost,
    LiveNoPort,
    LiveRelayPath,
    LiveNoRandom,
    LiveNoConnection,
    LiveCannotStart,
    LiveLink,
    LiveRelayAway,
    LiveRelayAwaySaid,
    LiveRelayBack,
    LiveTooLarge,
    // Why a file could not be written or read.
    WrittenAlready,
    NotWritable,
    EndedWaitingForReader,
    NameHoldsNul,
    NumberedNamesTaken,
    ReadByOption,
    ReadAsStandardInput,
    CannotStartCompression,
    CompressionFailed,
    PlaceInAdoptedStart,
    StartAfterText,
    RecordingNotRegular,
    CannotReadScript,
    DamagedCompressedData,
    NoSessionsFolder,
    KeptNamesTaken,
    OutOfMemory,
    PngEncoderFailed,
    WriteFailed,
    NoFileName,
    AlreadyFinished,
    NothingShown,
    NothingWritten,
    WebPVersion,
    WebPEncoderFailed,
    VideoLibraryMissing,
    VideoLibraryLacks,
    VideoEncoderMissing,
    VideoEncoder,
    VideoMuxer,
    VideoEncoderMemory,
    VideoMuxerMemory,
    Count,
};
// The first text only the native hosts say: the page's catalogue ends
// before it.
inline constexpr Text FirstNativeText = Text::SeeHelp;

// The text of `id` in the run's language, %1 to %9 in it replaced by
// `args` in order.
std::string Say(Text id, std::initializer_list<std::string_view> args = {});
// The same in `language`.
std::string SayIn(Language language, Text id, std::initializer_list<std::string_view> args = {});
// The text of `id` as written in the catalogue, placeholders and all.
std::string_view CatalogueText(Language language, Text id);
// How many characters `text` (UTF-8) takes on a terminal: its code points.
size_t TextWidth(std::string_view text);
