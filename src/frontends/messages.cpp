// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdlib>
#include <iterator>

namespace {

// Turns a Text id into an English or French message, with the caller's words put in place of %1,
// %2 and so on. The rows lie in one constant table indexed by the id's own value, so finding a
// text is a plain array access, and the order this relies on is checked while compiling. Say takes
// the language that ChosenLanguage holds for the whole process and passes it to SayIn, which gets
// the template from CatalogueText and fills it. SetHostLanguage changes that shared choice for
// later calls. TextWidth stands apart and measures UTF-8 text in characters instead of bytes.
struct CatalogueRow {
    // Read only by the compile-time check below. The lookup goes by the row's position and never
    // compares this, so a row out of place would give another message's words if the check were
    // not there.
    Text id;
    // The template that every language falls back on, so it must not be left empty. A placeholder
    // is % and one digit from 1 to 9, and the same one may stand in the text more than once. An
    // argument whose placeholder is missing here is dropped without a word.
    std::string_view english;
    // May be empty, and the English then serves. Placeholders go by number and not by position, so
    // a translation may reorder them: VideoLibraryLacks has %1 before %2 in English and %2 before
    // %1 in French, with the same arguments in the same order. The order check looks at ids alone,
    // so a change to one language's placeholders has to be carried over to the other by hand.
    std::string_view french;
};

// Every byte of the page's is downloaded: its build (M13_PAGE_CATALOGUE)
// keeps only the rows it shares with the native hosts, in both languages;
// the page says which it speaks.

// clang-format off
// In the order of Text, which a test holds it to. French as a French
// desktop writes it: a space before ":" and ";", « » around a quote.
constexpr CatalogueRow Catalogue[] = {
    {Text::Quoted, "'%1'", "« %1 »"},
    {Text::ScriptArgumentMissing, "missing argument: expected %1", "argument manquant : attendu %1"},
    {Text::ScriptArgumentExtra, "extra argument: expected %1", "argument en trop : attendu %1"},
    {Text::ScriptKeyForms, "'key NAME' or 'key CHAR SCAN'", "« key NAME » ou « key CHAR SCAN »"},
    {Text::ScriptOutOfRange, "%1 out of range (%2 to %3): %4", "%1 hors limites (de %2 à %3) : %4"},
    {Text::ScriptButtonCount, "button count", "nombre de boutons"},
    {Text::ScriptCharacterCode, "character code", "code de caractère"},
    {Text::ScriptScanCode, "scan code", "code de touche"},
    {Text::ScriptBadNumber, "bad number %1", "nombre incorrect %1"},
    {Text::ScriptUnknownMouse, "unknown mouse %1: expected present, none, zero, silent or buttons N",
     "souris inconnue %1 : attendu present, none, zero, silent ou buttons N"},
    {Text::ScriptBadClock, "bad clock %1: expected HH:MM:SS.hh",
     "heure incorrecte %1 : attendu HH:MM:SS.hh"},
    {Text::ScriptUnknownButton, "unknown button %1: expected left, right or middle",
     "bouton inconnu %1 : attendu left, right ou middle"},
    {Text::ScriptUnknownKey, "unknown key %1: expected %2, or a character and a scan code",
     "touche inconnue %1 : attendu %2, ou un caractère et un code de touche"},
    {Text::ScriptNulInFileName, "file name %1 holds a NUL byte",
     "le nom de fichier %1 contient un octet NUL"},
    {Text::ScriptUnknownDump, "unknown at-exit dump %1: expected screenshot or textpage",
     "copie at-exit inconnue %1 : attendu screenshot ou textpage"},
    {Text::ScriptUnknownCommand, "unknown command %1", "commande inconnue %1"},
    {Text::ScriptMachineLineLate, "%1 is a machine line and must come before every other line",
     "%1 est une ligne de la machine et doit venir avant toute autre ligne"},
    {Text::ReadsFormats, "this m13paint reads format %1 and older",
     "ce m13paint lit le format %1 et les plus anciens"},
    {Text::FormatNotANumber, "a recording of format %1, which is no format number; %2",
     "un enregistrement au format %1, qui n'est pas un numéro de format ; %2"},
    {Text::FormatZero, "a recording of format 0, which no m13paint wrote; %1",
     "un enregistrement au format 0, qu'aucun m13paint n'a écrit ; %1"},
    {Text::FormatNewer, "a recording of format %1; %2", "un enregistrement au format %1 ; %2"},
    {Text::FileLargerThan, "%1: larger than %2, the most read of %3",
     "%1 : plus grand que %2, le plus que l'on lit d'%3"},
    {Text::KindScript, "a script", "un script"},
    {Text::KindRecording, "a recording", "un enregistrement"},
    {Text::KindPicture, "a picture", "une image"},
    {Text::Mebibytes, "%1 MiB", "%1 Mio"},
    {Text::SessionLargerThan, "%1: its session is larger than %2, the most read of a recording",
     "%1 : sa séance est plus grande que %2, le plus que l'on lit d'un enregistrement"},
    {Text::NotARecording, "%1: not a recording or a picture with a session",
     "%1 : ni un enregistrement, ni une image avec une séance"},
    {Text::CompressedDataDamaged, "its compressed data is damaged", "ses données compressées sont abîmées"},
    {Text::SessionChunkDamaged, "its session chunk is damaged", "son bloc de séance est abîmé"},
    {Text::SessionOfNewerKind, "its session is of a newer kind (%1) than this m13paint reads",
     "sa séance est d'un genre plus récent (%1) que ce que lit ce m13paint"},
    {Text::SessionChunkFault, "its session chunk: %1", "son bloc de séance : %1"},
    {Text::PictureDiffersAt, "the picture differs from the recording at retrace %1",
     "l'image diffère de l'enregistrement au balayage %1"},
    {Text::RecordingGoesOnUnrecorded, "cannot write the recording %1: %2; the session goes on unrecorded",
     "impossible d'écrire l'enregistrement %1 : %2 ; la séance continue sans être enregistrée"},
    {Text::ScriptRanOut, "script %1 ended; the program was still running",
     "le script %1 s'est terminé ; le programme tournait encore"},
    {Text::PageTheFile, "the file", "le fichier"},
    {Text::PageNotANumber, "%1 %2 is not a number from %3 to %4", "%1 %2 n'est pas un nombre de %3 à %4"},
    {Text::PageReplaySpeed, "the replay speed", "la vitesse de relecture"},
    {Text::PageRunAhead, "the run-ahead", "l'avance"},
    {Text::PagePictureScale, "the picture's scale", "l'échelle de l'image"},
    {Text::PageNotAClock, "the clock %1 is not a time HH:MM:SS.hh", "l'horloge %1 n'est pas une heure HH:MM:SS.hh"},
    {Text::PageCannotReplay, "cannot replay %1", "impossible de rejouer %1"},
    {Text::PageReplayStoppedThere, "%1; the replay stopped there", "%1 ; la relecture s'est arrêtée là"},
    {Text::PageLiveFollowedNoFurther, "%1; it is followed no further", "%1 ; il n'est pas suivi plus loin"},

#ifndef M13_PAGE_CATALOGUE
    {Text::SeeHelp, "%1 (see --help)", "%1 (voir --help)"},
    {Text::HelpUsage, "Usage: m13paint [options]", "Usage : m13paint [options]"},
    {Text::HelpFooter, "An option's value may follow it or be joined to it with '=' (--heap=128000).",
     "La valeur d'une option la suit ou s'y joint par « = » (--heap=128000)."},
    {Text::OptionNeedsValue, "option %1 needs a value", "l'option %1 attend une valeur"},
    {Text::OptionNeedsFileName, "option %1 needs a file name", "l'option %1 attend un nom de fichier"},
    {Text::OptionNotANumber, "option %1: '%2' is not a number from %3 to %4",
     "option %1 : « %2 » n'est pas un nombre de %3 à %4"},
    {Text::UnknownOption, "unknown option %1", "option inconnue %1"},
    {Text::UnexpectedArgument, "unexpected argument '%1'", "argument inattendu « %1 »"},
    {Text::OptionTakesNoValue, "option %1 takes no value", "l'option %1 ne prend pas de valeur"},
    {Text::OptionForTheWindow, "option %1 is for the window, not with --headless",
     "l'option %1 est pour la fenêtre, pas avec --headless"},
    {Text::ReplayForTheWindow,
     "option --replay is for the window, not with --headless; a recording replays headless with --script FILE",
     "l'option --replay est pour la fenêtre, pas avec --headless ; un enregistrement se rejoue sans fenêtre avec "
     "--script FILE"},
    {Text::TimelapseGivenTwice, "options --gif and --timelapse each name the run's timelapse; give one",
     "les options --gif et --timelapse nomment chacune l'accéléré de l'exécution ; n'en donnez qu'une"},
    {Text::TimelapseExtension, "option --timelapse: '%1' does not end in .gif, .webp, .mp4 or .webm",
     "option --timelapse : « %1 » ne finit ni par .gif, ni par .webp, ni par .mp4, ni par .webm"},
    {Text::CannotWriteTimelapse, "option %1: cannot write %2: %3", "option %1 : impossible d'écrire %2 : %3"},
    {Text::MouseKind, "option --mouse: '%1' is not present, none, zero or silent",
     "option --mouse : « %1 » n'est ni present, ni none, ni zero, ni silent"},
    {Text::ClockTime, "option --clock: '%1' is not a time HH:MM:SS.hh",
     "option --clock : « %1 » n'est pas une heure HH:MM:SS.hh"},
    {Text::MouseSpeedValue, "option --mouse-speed: '%1' is not a speed from 0.1 to 10",
     "option --mouse-speed : « %1 » n'est pas une vitesse de 0.1 à 10"},
    {Text::MouseSpeedWithoutCapture,
     "option --mouse-speed sets the speed of --mouse-capture; the seamless pointer follows the cursor",
     "l'option --mouse-speed règle la vitesse de --mouse-capture ; le pointeur sans capture suit le curseur"},
    {Text::ClipFormat, "option --clip-format: '%1' is not gif, webp, mp4 or webm",
     "option --clip-format : « %1 » n'est ni gif, ni webp, ni mp4, ni webm"},
    {Text::ContinueWhich, "option --continue: give a number from --sessions or a file name",
     "option --continue : donnez un numéro de --sessions ou un nom de fichier"},
    {Text::ReplayAndContinue, "options --replay and --continue each choose the session to play; give one",
     "les options --replay et --continue choisissent chacune la séance à jouer ; n'en donnez qu'une"},
    {Text::SpeedHeadless, "option --speed with --headless sets the pace of --timelapse FILE",
     "l'option --speed avec --headless règle l'allure de --timelapse FILE"},
    {Text::GifScaleHeadless, "option --gif-scale with --headless sets the size of --timelapse FILE",
     "l'option --gif-scale avec --headless règle la taille de --timelapse FILE"},
    {Text::AllowDumpsWindow, "option --allow-dumps is for --headless --script FILE",
     "l'option --allow-dumps est pour --headless --script FILE"},
    {Text::HeadlessNeedsScript, "option --headless needs --script FILE", "l'option --headless attend --script FILE"},

    {Text::HelpHeadless, "run without a window (needs --script)", "lancer sans fenêtre (avec --script)"},
    {Text::HelpScript, "run the headless machine on FILE (implies --headless)",
     "lancer la machine sans fenêtre sur FILE (implique\n--headless)"},
    {Text::HelpAllowDumps, "let a recording given to --script write the files its\ndump lines name (refused by default)",
     "laisser un enregistrement donné à --script écrire les\nfichiers que nomment ses lignes de copie (refusé par\ndéfaut)"},
    {Text::HelpHeap, "free heap at start, 0 to 655360 (default 560000)",
     "mémoire libre au départ, de 0 à 655360 (560000 par\ndéfaut)"},
    {Text::HelpMouse, "present, none, zero or silent (default present)",
     "present, none, zero ou silent (present par défaut)"},
    {Text::HelpMouseButtons, "button count the driver reports, 0 to 65535 (default 3)",
     "nombre de boutons que dit le pilote, de 0 à 65535 (3 par\ndéfaut)"},
    {Text::HelpClock, "time of day at start (default: the local time;\n00:00:00.00 headless)",
     "heure au départ (par défaut l'heure locale ; 00:00:00.00\nsans fenêtre)"},
    {Text::HelpScale, "window scale factor, 1 to 16 (default: the largest that fits)",
     "facteur d'échelle de la fenêtre, de 1 à 16 (par défaut le\nplus grand qui tient)"},
    {Text::HelpAspect, "stretch the picture to 4:3 (the window, PNGs, and WebP\nand video timelapses)",
     "étirer l'image en 4:3 (la fenêtre, les PNG, et les\naccélérés WebP et vidéo)"},
    {Text::HelpFullscreen, "start in full screen", "démarrer en plein écran"},
    {Text::HelpMouseCapture, "capture the mouse on the first click (Ctrl+Alt\nreleases it) instead of the pointer seamless",
     "capturer la souris au premier clic (Ctrl+Alt la libère)\nau lieu du pointeur sans capture"},
    {Text::HelpMouseSpeed, "the captured mouse's speed, 0.1 to 10 (default 1)",
     "la vitesse de la souris capturée, de 0.1 à 10 (1 par\ndéfaut)"},
    {Text::HelpRecord, "record the window session into FILE (.gz: compressed)",
     "enregistrer la séance de la fenêtre dans FILE (.gz :\ncompressé)"},
    {Text::HelpNoRecord, "do not keep the session among the last 20",
     "ne pas garder la séance parmi les 20 dernières"},
    {Text::HelpLive, "send the drawing live through the relay beside the page at\nURL (as make serve prints it); viewers open the link shown",
     "envoyer le dessin en direct par le relais à côté de la page\nà URL (comme make serve la donne) ; on le regarde au lien\ndonné"},
    {Text::HelpReplay, "play a recording in the window, then draw on",
     "jouer un enregistrement dans la fenêtre, puis continuer\nà dessiner"},
    {Text::HelpSpeed, "play it N times faster, 1 to 64 (default 1); timelapses\nplay the machine's time N times faster too",
     "le jouer N fois plus vite, de 1 à 64 (1 par défaut) ; les\naccélérés jouent aussi le temps de la machine N fois\nplus vite"},
    {Text::HelpRunAhead, "show the frame N retraces ahead, 0 to 4 (default 3):\nthe picture answers the mouse at once",
     "montrer l'image N balayages en avance, de 0 à 4 (3 par\ndéfaut) : l'image répond aussitôt à la souris"},
    {Text::HelpGif, "write what is shown as an animated GIF (with the window\nor --headless --script FILE)",
     "écrire ce qui est montré en GIF animé (avec la fenêtre\nou --headless --script FILE)"},
    {Text::HelpTimelapse, "the same as a GIF (.gif), a lossless animated WebP (.webp),\nor a video: H.264 (.mp4) or VP9 (.webm)",
     "de même en GIF (.gif), en WebP animé sans perte (.webp),\nou en vidéo : H.264 (.mp4) ou VP9 (.webm)"},
    {Text::HelpGifScale, "enlarge timelapses N times, whole pixels, 1 to 8\n(default 1; a video 4)",
     "agrandir les accélérés N fois, en pixels entiers, de 1 à 8\n(1 par défaut ; 4 pour une vidéo)"},
    {Text::HelpClipFormat, "Ctrl+F12 clips as gif, webp, mp4 or webm (default gif)",
     "Ctrl+F12 filme en gif, webp, mp4 ou webm (gif par défaut)"},
    {Text::HelpSaveDir, "where F12's pictures and Ctrl+F12's clips go (default: the\ndesktop's pictures folder, under m13paint/)",
     "où vont les images de F12 et les clips de Ctrl+F12 (par\ndéfaut le dossier des images du bureau, sous m13paint/)"},
    {Text::HelpPngScale, "enlarge PNGs (F12, screenshot) N times, 1 to 8 (default 1)",
     "agrandir les PNG (F12, screenshot) N fois, de 1 à 8 (1 par\ndéfaut)"},
    {Text::HelpContinue, "go on with a session where it ended: the last kept, the\nNth of --sessions, or a recording or a PNG saved by m13paint",
     "reprendre une séance là où elle s'est arrêtée : la\ndernière gardée, la Nième de --sessions, ou un\nenregistrement ou un PNG enregistré par m13paint"},
    {Text::HelpSessions, "list the kept sessions, newest first",
     "lister les séances gardées, la plus récente d'abord"},
    {Text::HelpHelp, "show this help", "montrer cette aide"},
    {Text::HelpVersion, "show the version", "montrer la version"},

    {Text::NoKeptSessionNumbered, "no kept session %1: %2 are kept in %3 (see --sessions)",
     "pas de séance gardée %1 : %2 sont gardées dans %3 (voir --sessions)"},
    {Text::NoSessionToContinue, "no session to continue: none is kept in %1",
     "pas de séance à reprendre : aucune n'est gardée dans %1"},
    {Text::TheSessionsFolder, "the sessions folder", "le dossier des séances"},
    {Text::PassingOverUnreadable, "passing over a kept session: %1", "une séance gardée est passée : %1"},
    {Text::PassingOverEmpty, "passing over the kept session %1: it holds no input",
     "la séance gardée %1 est passée : elle ne contient aucune saisie"},
    {Text::CannotWriteRecording, "cannot write the recording %1: %2", "impossible d'écrire l'enregistrement %1 : %2"},
    {Text::KeptInFolder, "kept in %1", "gardée dans %1"},
    {Text::DrawingKept, "your drawing is kept in %1; m13paint --continue goes on with it",
     "votre dessin est gardé dans %1 ; m13paint --continue le reprend"},
    {Text::CannotKeepSession, "cannot keep this session: %1; it goes on unkept",
     "impossible de garder cette séance : %1 ; elle continue sans être gardée"},
    {Text::CannotKeepSessionIn, "cannot keep this session in %1: %2; it goes on unkept",
     "impossible de garder cette séance dans %1 : %2 ; elle continue sans être gardée"},
    {Text::SnapshotsUnfit,
     "the snapshots kept beside the session do not fit it or this build; it is played from the start",
     "les instantanés gardés près de la séance ne vont pas avec elle ou avec cette version ; elle est jouée depuis "
     "le début"},
    {Text::SessionsNone, "No session is kept in %1.", "Aucune séance n'est gardée dans %1."},
    {Text::SessionsHeading, "Kept in %1, newest first (m13paint --continue N goes on with one):",
     "Gardées dans %1, la plus récente d'abord (m13paint --continue N en reprend une) :"},
    {Text::SessionsBegan, "began", "début"},
    {Text::SessionsDrawn, "drawn", "dessin"},
    {Text::SessionsOpen, "open", "ouverte"},
    {Text::SessionsStrokes, "strokes", "traits"},
    {Text::SessionsSize, "size", "taille"},
    {Text::SessionsUnreadable, "unreadable: %1", "illisible : %1"},

    {Text::CannotOpenWindow, "cannot open a window: %1; try --headless --script FILE",
     "impossible d'ouvrir une fenêtre : %1 ; essayez --headless --script FILE"},
    {Text::NoDisplayFound, "no display found", "aucun affichage trouvé"},
    {Text::DisplayClosed, "the display closed", "l'affichage s'est fermé"},
    {Text::ScaleDoesNotFit, "scale %1 does not fit this screen; the window opens at scale %2",
     "l'échelle %1 ne tient pas sur cet écran ; la fenêtre s'ouvre à l'échelle %2"},
    {Text::TitleMouseCaptured, "m13paint (Ctrl+Alt releases the mouse)", "m13paint (Ctrl+Alt libère la souris)"},
    {Text::TitleClickToCapture, "m13paint (click to capture the mouse)", "m13paint (cliquez pour capturer la souris)"},
    {Text::TitleReplaying, "replaying %1", "relecture %1"},
    {Text::TitleRecording, "recording %1", "enregistrement %1"},
    {Text::Saved, "%1 saved", "%1 enregistré"},
    {Text::SavedIn, "%1 saved in %2", "%1 enregistré dans %2"},
    {Text::ScreenshotNotSaved, "the screenshot could not be saved", "la capture n'a pas pu être enregistrée"},
    {Text::ClipNotWritten, "the clip could not be written", "le clip n'a pas pu être écrit"},
    {Text::ClipNotStarted, "the clip could not be started", "le clip n'a pas pu commencer"},
    {Text::ReplayStoppedNotice, "the replay stopped: the picture differs from the recording",
     "la relecture s'est arrêtée : l'image diffère de l'enregistrement"},

    {Text::CannotWrite, "cannot write %1: %2", "impossible d'écrire %1 : %2"},
    {Text::CannotWriteClipIn, "cannot write a clip in %1: %2", "impossible d'écrire un clip dans %1 : %2"},
    {Text::ClipRecording, "%1: recording; Ctrl+F12 again stops it", "%1 : enregistrement ; Ctrl+F12 encore l'arrête"},
    {Text::TimelapseStops, "cannot write %1: %2; the timelapse stops here and the run goes on",
     "impossible d'écrire %1 : %2 ; l'accéléré s'arrête ici et l'exécution continue"},
    {Text::CannotWriteOutput, "cannot write to standard output", "impossible d'écrire sur la sortie standard"},
    {Text::CannotWriteOutputWhy, "cannot write to standard output: %1",
     "impossible d'écrire sur la sortie standard : %1"},
    {Text::ScriptWritesFiles, "%1: a recording writes no files, and this one would write %2; --allow-dumps lets it, for a file you trust",
     "%1 : un enregistrement n'écrit aucun fichier, et celui-ci écrirait %2 ; --allow-dumps le permet, pour un "
     "fichier de confiance"},
    {Text::ScriptTooLarge, "not enough memory to read script %1", "pas assez de mémoire pour lire le script %1"},

    {Text::LiveNotAnAddress, "%1 is not an http://, https://, ws:// or wss:// address",
     "%1 n'est pas une adresse http://, https://, ws:// ou wss://"},
    {Text::LiveNoHost, "%1 has no host one can reach", "%1 n'a pas d'hôte que l'on puisse joindre"},
    {Text::LiveNoPort, "%1 has no port from 1 to 65535", "%1 n'a pas de port de 1 à 65535"},
    {Text::LiveRelayPath, "%1: a relay answers at /live/ (the page finds it there), not at %2",
     "%1 : un relais répond à /live/ (la page l'y trouve), pas à %2"},
    {Text::LiveNoRandom, "the system gives no random numbers for a key",
     "le système ne donne pas de nombres au hasard pour une clé"},
    {Text::LiveNoConnection, "cannot set up a connection to the relay", "impossible de préparer une connexion au relais"},
    {Text::LiveCannotStart, "cannot go live: %1", "impossible de passer en direct : %1"},
    {Text::LiveLink, "live: whoever opens %1 watches you draw as you draw; the key is in the link alone, the relay passes on what it cannot read",
     "en direct : qui ouvre %1 vous regarde dessiner à mesure ; la clé n'est que dans le lien, le relais transmet ce "
     "qu'il ne peut pas lire"},
    {Text::LiveRelayAway, "live: the relay does not answer; trying again, the drawing going on here",
     "en direct : le relais ne répond pas ; nouvel essai, le dessin continue ici"},
    {Text::LiveRelayAwaySaid, "live: the relay does not answer (it said: %1); trying again, the drawing going on here",
     "en direct : le relais ne répond pas (il a dit : %1) ; nouvel essai, le dessin continue ici"},
    {Text::LiveRelayBack, "live: the relay answers again; the viewers go on from where they were",
     "en direct : le relais répond de nouveau ; on reprend le regard là où il en était"},
    {Text::LiveTooLarge, "live: the drawing is now larger than a viewer takes (%1 bytes): no more of it is sent",
     "en direct : le dessin est plus grand que ce que l'on peut regarder (%1 octets) : la suite n'est plus envoyée"},
    {Text::WrittenAlready, "this run writes it already", "cette exécution l'écrit déjà"},
    {Text::NotWritable, "it is not a regular file, a FIFO or a character device",
     "ce n'est ni un fichier ordinaire, ni une FIFO, ni un périphérique caractère"},
    {Text::EndedWaitingForReader, "the run was asked to end while it waited for a reader",
     "l'exécution a été priée de finir pendant qu'elle attendait un lecteur"},
    {Text::NameHoldsNul, "the name holds a NUL byte", "le nom contient un octet NUL"},
    {Text::NumberedNamesTaken, "every numbered name is taken", "tous les noms numérotés sont pris"},
    {Text::ReadByOption, "it is the file %1 %2 reads", "c'est le fichier que lit %1 %2"},
    {Text::ReadAsStandardInput, "it is this run's standard input", "c'est l'entrée standard de cette exécution"},
    {Text::CannotStartCompression, "cannot start compression", "impossible de commencer la compression"},
    {Text::CompressionFailed, "compression failed", "la compression a échoué"},
    {Text::PlaceInAdoptedStart, "the place to go back to lies in the start it took from the session continued",
     "l'endroit où revenir est dans le début repris de la session continuée"},
    {Text::StartAfterText, "the start taken from the session continued came after its text",
     "le début repris de la session continuée est venu après son texte"},
    {Text::RecordingNotRegular, "not a regular file, and an undo rewrites the recording; record into a file",
     "ce n'est pas un fichier ordinaire, et une annulation récrit l'enregistrement ; enregistrez dans un fichier"},
    {Text::CannotReadScript, "cannot read script %1: %2", "impossible de lire le script %1 : %2"},
    {Text::DamagedCompressedData, "damaged compressed data (%1)", "données compressées abîmées (%1)"},
    {Text::NoSessionsFolder, "neither XDG_DATA_HOME nor HOME names a folder for it",
     "ni XDG_DATA_HOME ni HOME ne lui nomment de dossier"},
    {Text::KeptNamesTaken, "every name for it is taken", "tous les noms possibles sont pris"},
    {Text::OutOfMemory, "out of memory", "mémoire épuisée"},
    {Text::PngEncoderFailed, "the PNG encoder failed", "l'encodeur PNG a échoué"},
    {Text::WriteFailed, "write failed", "l'écriture a échoué"},
    {Text::NoFileName, "no file name", "pas de nom de fichier"},
    {Text::AlreadyFinished, "already finished", "déjà fini"},
    {Text::NothingShown, "nothing was shown", "rien n'a été montré"},
    {Text::NothingWritten, "nothing was written", "rien n'a été écrit"},
    {Text::WebPVersion, "the WebP encoder is not the version this program was built with",
     "l'encodeur WebP n'est pas la version avec laquelle ce programme a été construit"},
    {Text::WebPEncoderFailed, "the WebP encoder failed", "l'encodeur WebP a échoué"},
    {Text::VideoLibraryMissing, "a video needs FFmpeg's libraries, and %1 cannot be loaded",
     "une vidéo demande les bibliothèques de FFmpeg, et %1 ne se charge pas"},
    {Text::VideoLibraryLacks, "a video needs FFmpeg's libraries, and %1 lacks %2",
     "une vidéo demande les bibliothèques de FFmpeg, et il manque %2 à %1"},
    {Text::VideoEncoderMissing, "this system's libavcodec has no %1 encoder",
     "la libavcodec de ce système n'a pas d'encodeur %1"},
    {Text::VideoEncoder, "the video encoder: %1", "l'encodeur vidéo : %1"},
    {Text::VideoMuxer, "the video muxer: %1", "le multiplexeur vidéo : %1"},
    {Text::VideoEncoderMemory, "out of memory for the video encoder", "mémoire épuisée pour l'encodeur vidéo"},
    {Text::VideoMuxerMemory, "out of memory for the video muxer", "mémoire épuisée pour le multiplexeur vidéo"},
#endif
};
// clang-format on

#ifdef M13_PAGE_CATALOGUE
constexpr Text CatalogueEnd = FirstNativeText;
#else
// One past the last id the table must hold, and so also the number of rows it must have. The
// native build needs a row for every id below Count, while the page build stops at
// FirstNativeText, where the rows under #ifndef begin. A new text the page needs therefore goes
// before that point both in Text and in the table, and a text for the native hosts alone goes
// after it in both.
constexpr Text CatalogueEnd = Text::Count;
#endif

// Proves that row i belongs to the id of value i, which is what lets CatalogueText index the table
// without searching. It takes two tests: the loop finds a row that is swapped, doubled or missing
// in the middle, and the count finds rows missing at the end.
constexpr bool InTheOrderOfText() {
    for (size_t i = 0; i < std::size(Catalogue); ++i) {
        // A row left out shifts all those after it. Without the row of id 2, the row of id 3 sits
        // at index 2, and 3 != 2 fails here. A row given twice fails in the same way, one place
        // after its first copy.
        if (static_cast<size_t>(Catalogue[i].id) != i) {
            return false;
        }
    }
    // With the last row left out, each remaining row still matches its index and the loop passes,
    // so only the count can tell. It also refuses rows that go past the end set for this build,
    // such as a native text placed above the #ifndef.
    return std::size(Catalogue) == static_cast<size_t>(CatalogueEnd);
}
// A text added to Text without its row, or in another place than its row, stops the build here
// instead of showing wrong words at run time. Each build checks its own table against its own end,
// so a row on the wrong side of the #ifndef may pass in the native build and fail only in the
// page's.
static_assert(InTheOrderOfText(), "every text has its row, in the order of Text");

// An environment variable that is empty counts as one that is not there, as POSIX has it for the
// locale variables. The null test must come first, since getenv gives null for an unset name and
// value[0] would then read through it.
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

// Picks the language from the values of the three locale variables, by the usual precedence:
// LC_ALL over LC_MESSAGES over LANG. It takes the values as arguments and reads no environment
// itself, so its answer depends on nothing else. Any of them may be null or empty, and with none
// set the answer is English.
Language LanguageOf(const char* lcAll, const char* lcMessages, const char* lang) {
    // The first one set decides alone, even when it names a language there is no catalogue for:
    // LC_ALL=C with LANG=fr_FR.UTF-8 gives English. An empty LC_ALL is passed over, so LC_ALL=
    // with LANG=fr_FR.UTF-8 gives French.
    const char* chosen = Set(lcAll) ? lcAll : Set(lcMessages) ? lcMessages : lang;
    // lang was taken above without a test, so chosen may still be null here, and making a
    // string_view from a null pointer is undefined: Set has to come before it. Only the start of
    // the name is compared, so fr, fr_CA and fr_FR.UTF-8 all choose French whatever the region or
    // encoding. The comparison is by case, and everything else is English.
    return Set(chosen) && std::string_view(chosen).starts_with("fr") ? Language::French : Language::English;
}

namespace {

// Its first call, from any thread, reads the environment once.
Language& ChosenLanguage() {
#ifdef M13_PAGE_CATALOGUE
    // No environment is consulted in this build. The language stays English until SetHostLanguage
    // is called, so a message said before that call comes out in English.
    static Language chosen = Language::English;
#else
    // A function's static is initialised once, under a guard the language provides, so threads
    // that arrive together wait for one result. The environment is not looked at again after that:
    // a later setenv changes nothing, and only SetHostLanguage does.
    static Language chosen = LanguageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
#endif
    // A reference to the one copy, so that the getter and the setter below share it. The guard
    // covers the initialisation alone, and reads and writes made through this reference take no
    // lock.
    return chosen;
}

}  // namespace

// Gives a copy of the choice as it stands now. Someone who keeps the value does not see a later
// SetHostLanguage.
Language HostLanguage() { return ChosenLanguage(); }

// When this is the first use, the choice is first made from the environment (or as English for the
// page) and then overwritten, so the value given here wins in either order. The assignment is a
// plain one, so it belongs before other threads start saying messages. Strings already made keep
// the language they were made in.
void SetHostLanguage(Language language) { ChosenLanguage() = language; }

// The raw template, with its placeholders still in it. The view points at a string literal in the
// constant table, so it stays valid for the whole run and nobody has to free or copy it. Both
// languages share one row, and the choice between them is made last.
std::string_view CatalogueText(Language in, Text id) {
    // Checked on every call because the page's table is shorter than Text: an id from
    // FirstNativeText on exists as a value but has no row there, and indexing with it would read
    // past the array. In the native build the table has Count rows, so Text::Count itself is the
    // first value turned away.
    if (static_cast<size_t>(id) >= std::size(Catalogue)) {
        return {};  // a native host's text, which the page's catalogue leaves out
    }
    // No search and no look at row.id: the static_assert above has already shown that the position
    // and the id agree.
    const CatalogueRow& row = Catalogue[static_cast<size_t>(id)];
    // English is the answer both when it is asked for and when the row has no French, so a text
    // not yet translated still says something.
    return in == Language::French && !row.french.empty() ? row.french : row.english;
}

// Out of line: a copy of its loop at each call, as the link's optimiser
// would make, costs the page kilobytes.
[[gnu::noinline]] std::string SayIn(Language in, Text id, std::initializer_list<std::string_view> args) {
    // Fills the template in one pass from left to right. What an argument brings in is not scanned
    // again, so a file name that holds %1 comes out as it is. An id without a row gives an empty
    // template and so an empty string, whatever the arguments. The arguments are views, and their
    // text must live until this returns; the result is a string of its own and keeps nothing of
    // them.
    const std::string_view text = CatalogueText(in, id);
    std::string said;
    // A first guess that spares most of the growing while plain text is copied. Arguments longer
    // than their two-byte placeholders may still make the string grow.
    said.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // n is the index of the argument to insert, and args.size() stands for none. '%1' gives 0
        // and '%9' gives 8. A byte below '1' gives a negative difference, which the cast turns
        // into a huge number, so '%0' or a % before a space also counts as no placeholder. The
        // length test comes first so that a % at the very end of the text does not read the byte
        // after it.
        const size_t n = i + 1 < text.size() && text[i] == '%' ? static_cast<size_t>(text[i + 1] - '1') : args.size();
        // One comparison covers every case without an argument: an ordinary byte, a % that begins
        // no placeholder, and a number higher than the arguments given. With two arguments '%3'
        // gives 2, which is not below 2, so both its bytes are copied and the placeholder stays
        // visible in the message.
        if (n < args.size()) {
            // An initializer_list has no indexing of its own, but its elements lie in one array,
            // so the pointer from begin() serves. In French, Quoted with the argument a.txt turns
            // « %1 » into « a.txt ».
            said += args.begin()[n];
            // Steps over the digit, and the loop's own step goes past the %. Without it the digit
            // would follow the argument into the message. Only one digit is taken, so '%12' is the
            // first argument followed by a 2.
            ++i;
        } else {
            // Copies one byte, not one character. An accented letter of the French texts passes
            // through as its two UTF-8 bytes, one after the other, and comes out whole.
            said += text[i];
        }
    }
    return said;
}

// The language is looked up at each call, so a change made by SetHostLanguage shows from the next
// message on. Messages can be nested, one said text serving as another's argument: ReadsFormats
// with 6, given as %2 of FormatNewer with 7 as %1, reads in English "a recording of format 7; this
// m13paint reads format 6 and older".
std::string Say(Text id, std::initializer_list<std::string_view> args) { return SayIn(HostLanguage(), id, args); }

// The number of code points in UTF-8 text, for which size() is too large as soon as there is an
// accent: "début" is 6 bytes and 5 characters. Padding by bytes would leave the French columns
// short. Each code point counts as one, a newline, a combining mark or a double-width character
// included, so it matches screen columns for single-line text in letters like the catalogue's.
// Empty text gives 0.
size_t TextWidth(std::string_view text) {
    size_t width = 0;
    for (char c : text) {
        // In UTF-8 each byte of a character after its first has 10 as its top two bits, and 0xC0
        // keeps just those two. For é, the bytes C3 A9, C3 gives C0 and counts one, while A9 gives
        // 80 and counts nothing. An ASCII byte gives 00 or 40 and counts one.
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}
