/*
 * Turns error kinds into German wording through two separate switches: one yields the full reason
 * for a failure, the other a noun with its article, which is joined with others into a list.
 * Neither keeps any state, so the calls need no order.
 */
#include "messages/file_errors.h"

namespace kelvaro::files {

std::string describe(const Error& error) {
    // Without a default, a compiler that checks enum switches can point out a kind that has no
    // sentence yet; until it gets one, it ends in the general text below.
    switch (error.kind) {
        case ErrorKind::NotFound:
            return "Datei oder Ordner nicht gefunden";
        case ErrorKind::AccessDenied:
            return "Zugriff verweigert";
        case ErrorKind::WriteProtected:
            return "Die Datei ist schreibgeschützt";
        case ErrorKind::ReadOnlyVolume:
            return "Schreibgeschützter Datenträger";
        case ErrorKind::NoSpace:
            return "Kein Speicherplatz mehr auf dem Datenträger";
        case ErrorKind::IsFolder:
            return "Ist ein Ordner";
        case ErrorKind::PathNotFolder:
            return "Ein Teil des Pfades ist kein Ordner";
        case ErrorKind::NotRegularFile:
            return "Keine gewöhnliche Datei";
        case ErrorKind::Socket:
            return "Ist ein Socket, keine Datei";
        case ErrorKind::BlockDevice:
            return "Ist ein Blockgerät (ein ganzer Datenträger), keine Datei";
        case ErrorKind::NameTooLong:
            return "Dateiname zu lang";
        case ErrorKind::TooManyLinks:
            return "Zu viele Ebenen symbolischer Links";
        case ErrorKind::TooLarge:
            return "Die Datei ist zu groß für den Datenträger";
        case ErrorKind::PipeClosed:
            return "Der Empfänger hat die Verbindung geschlossen";
        case ErrorKind::InputOutput:
            return "Ein-/Ausgabefehler";
        case ErrorKind::OutOfMemory:
            return "Nicht genug Arbeitsspeicher";
        case ErrorKind::Other:
            break;
    }
    // Only this path uses the detail; the kinds named above ignore it. An empty detail gives
    // "Fehler: unbekannte Ursache".
    return "Fehler: " + (error.detail.empty() ? std::string("unbekannte Ursache") : error.detail);
}

namespace {

std::string targetNoun(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::IsFolder:
            return "ein Ordner";
        case ErrorKind::Socket:
            return "ein Socket";
        case ErrorKind::BlockDevice:
            return "ein Blockgerät";
        case ErrorKind::NotRegularFile:
            return "eine benannte Pipe oder ein Gerät";
        default:
            return "eine solche Datei";
    }
}

}  // namespace

std::string listOfTargets(std::span<const ErrorKind> kinds) {
    std::string list;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The separator goes in front of every item but the first: three kinds read "a, b oder c",
        // two "a oder b", one stands alone, and an empty span gives an empty string.
        if (i > 0)
            list += i + 1 == kinds.size() ? " oder " : ", ";
        list += targetNoun(kinds[i]);
    }
    return list;
}

}  // namespace kelvaro::files
