// tavelo-cli rate [--stars N | --reject | --clear] [--label COLOR] [--] FILE...
#include <cstdio>
#include <optional>

#include "Cli.h"
#include "core/io/PhotoRating.h"

namespace tavelo::cli {
namespace {

// Reads the rating back as ReadPhotoRating finds it and prints RATING, LABEL, FILE; after a write
// this shows what is now stored.
void PrintRating(const std::string& file) {
    const TPhotoRating r = ReadPhotoRating(file).value;
    PrintRecord({std::to_string(r.rating), r.labelText, file});
}

int RunRate(const Args& args) {
    std::optional<int> rating;
    std::optional<TColorLabel> label;
    Args files;
    // Only one of --stars, --reject and --clear may set the rating; a second call throws, whatever
    // its value.
    auto setRating = [&](int v) {
        if (rating) throw UsageError("--stars, --reject and --clear exclude each other");
        rating = v;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i past the option's argument, so the loop goes on after it; an option at the end
        // of the list is a usage error.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // Every argument after "--" is a file, even one that starts with '-'.
        if (a == "--") {
            files.insert(files.end(), args.begin() + std::ptrdiff_t(i + 1), args.end());
            break;
        } else if (a == "--stars") {
            const std::string& v = value();
            // Only one character from '0' to '0'+kRatingMaxStars passes; "10" fails the size check
            // and "x" the range check.
            if (v.size() != 1 || v[0] < '0' || v[0] > '0' + kRatingMaxStars)
                throw UsageError("--stars takes a number from 0 to 5");
            setRating(v[0] - '0');
        } else if (a == "--reject") {
            setRating(kRatingRejected);
        } else if (a == "--clear") {
            // --clear sets both the rating and the label, so an earlier --label throws here and a
            // later one throws at the label check below.
            setRating(0);
            if (label) throw UsageError("--clear also clears the label");
            label = TColorLabel::None;
        } else if (a == "--label") {
            if (label) throw UsageError("--label given twice, or with --clear");
            const std::string& v = value();
            // "none" is mapped directly; any other text whose result is None or Other was not
            // recognised.
            const TColorLabel l = v == "none" ? TColorLabel::None : ColorLabelFromText(v);
            if (l == TColorLabel::Other || (l == TColorLabel::None && v != "none"))
                throw UsageError("--label takes red, yellow, green, blue or none");
            label = l;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) throw UsageError("rate needs at least one file");
    int status = 0;
    for (const std::string& file : files) {
        try {
            // With neither option given nothing is written and the stored rating is only shown.
            if (rating || label) WritePhotoRating(file, rating, label);
            PrintRating(file);
        } catch (const std::exception& e) {
            // The others are still rated; the failure is told and the status says it.
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    return status;
}

Register reg("rate",
             "  rate [--stars N | --reject | --clear] [--label COLOR] [--] FILE...\n"
             "                                       set (or, without options, show) each photo's rating\n"
             "                                       (-1 rejected, 0 none, 1..5 stars) and colour label\n"
             "                                       (red, yellow, green, blue, none) in its XMP sidecar;\n"
             "                                       prints RATING, LABEL and FILE per photo",
             RunRate);

}  // namespace
}  // namespace tavelo::cli
