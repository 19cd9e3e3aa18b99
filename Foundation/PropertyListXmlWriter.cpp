// The XML form, laid out as other writers do: one element a line, indented by tabs. The walk
// keeps its own stack and counts what it writes against the budget that reading applies.
#include <vector>

#include "Foundation/PropertyListCodecs.h"
#include "Foundation/PropertyListForms.h"
#include "Foundation/PropertyListLimits.h"

namespace morvala::PropertyList {

namespace {

// Turns a value tree into XML text without recursion. value() writes a scalar whole, or opens a
// collection and pushes a frame for it; step() then advances the innermost frame by one element,
// and write() repeats that until the stack is empty. The stack's size is the current depth, which
// drives both the tabs and the budget checks. The first failure stores its reason and stops the
// walk, and write() then returns empty text with that reason, so a partial document never gets
// out. The finished text is moved out of the writer, so one writer serves one document.
class XmlWriter {
public:
    Encoded write(const Value& top) {
        out_.reserve(4096);
        out_ += kXmlHeader;
        if (!value(top, 0)) return {"", error_};
        while (!stack_.empty()) {
            if (!step()) return {"", error_};
        }
        out_ += kXmlFooter;
        return {std::move(out_), ""};
    }

private:
    struct Frame {
        // Points into the caller's tree without owning it, so the tree must stay unchanged while
        // the walk runs.
        const Value* container;
        std::size_t index = 0;
        // Used for dictionaries only; an array's frame gets the start of the shared empty
        // dictionary and never reads it.
        Dictionary::const_iterator entry;
    };

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    void indent(std::size_t depth) { out_.append(depth, '\t'); }

    // The next element of the innermost collection, or its end.
    bool step() {
        Frame& frame = stack_.back();
        const std::size_t depth = stack_.size();
        if (frame.container->isArray()) {
            const Array& items = frame.container->arrayValue();
            // The index moves on before value() runs, because value() may push a frame and
            // reallocate the stack, which would leave the frame reference dangling.
            if (frame.index < items.size()) return value(items[frame.index++], depth);
            stack_.pop_back();
            // The stack still counted this collection when depth was taken, so one less lines up
            // with the opening tag: a top-level array opens at depth 0 and closes with a depth of
            // 1.
            indent(depth - 1);
            out_ += "</array>\n";
            return true;
        }
        if (frame.entry == frame.container->dictionaryValue().end()) {
            stack_.pop_back();
            indent(depth - 1);
            out_ += "</dict>\n";
            return true;
        }
        const auto& [key, item] = *frame.entry++;
        if (!isXmlText(key)) return fail("A dictionary key holds a character that an XML property list cannot hold.");
        if (!budget_.key(key, depth)) return fail(budget_.error());
        indent(depth);
        out_ += "<key>";
        appendEscaped(out_, key);
        out_ += "</key>\n";
        return value(item, depth);
    }

    bool value(const Value& v, std::size_t depth) {
        if (v.isArray() || v.isDictionary()) {
            if (!budget_.container(depth)) return fail(budget_.error());
            indent(depth);
            const bool array = v.isArray();
            // An empty collection is complete in one tag and gets no frame, but it has already
            // been counted against the budget.
            if (v.count() == 0) {
                out_ += array ? "<array/>\n" : "<dict/>\n";
                return true;
            }
            out_ += array ? "<array>\n" : "<dict>\n";
            stack_.push_back({&v, 0, v.dictionaryValue().begin()});
            return true;
        }
        const std::string why = scalarError(v);
        if (!why.empty()) return fail(why);
        if (!budget_.scalar(v, depth)) return fail(budget_.error());
        indent(depth);
        switch (v.type()) {
            case Value::Type::kBoolean: out_ += v.boolValue() ? "<true/>\n" : "<false/>\n"; break;
            case Value::Type::kInteger:
                out_ += "<integer>";
                appendInteger(out_, v.integerValue());
                out_ += "</integer>\n";
                break;
            case Value::Type::kReal:
                out_ += "<real>";
                appendReal(out_, v.doubleValue());
                out_ += "</real>\n";
                break;
            case Value::Type::kString:
                out_ += "<string>";
                appendEscaped(out_, v.stringValue());
                out_ += "</string>\n";
                break;
            case Value::Type::kDate:
                out_ += "<date>";
                appendXmlDate(out_, v.dateValue().seconds);
                out_ += "</date>\n";
                break;
            case Value::Type::kData:
                out_ += "<data>";
                appendBase64(out_, v.dataValue());
                out_ += "</data>\n";
                break;
            case Value::Type::kArray:
            case Value::Type::kDictionary:
            case Value::Type::kNil:
            case Value::Type::kObject: break;  // handled above
        }
        return true;
    }

    Budget budget_;
    std::vector<Frame> stack_;
    std::string out_;
    std::string error_;
};

}  // namespace

Encoded writeXml(const Value& value) { return XmlWriter().write(value); }

}  // namespace morvala::PropertyList
