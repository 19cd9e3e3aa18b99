// The XML form through expat, a streaming parser made for hostile input: it takes care of the
// prologue, document types, comments, processing instructions and character data sections, and
// keeps the open elements on a stack of its own. The values are built here on another one.
#include <expat.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Foundation/PropertyListCodecs.h"
#include "Foundation/PropertyListForms.h"
#include "Foundation/PropertyListLimits.h"

namespace morvala::PropertyList {

namespace {

// Builds a Value from XML as expat reports elements, text and entities to XmlReader during a
// single XML_Parse call. start checks that an element may stand where it is, then opens a
// collection on open_ or marks a plain value in leaf_, whose characters text gathers in text_. end
// turns the finished text into a key or a scalar, or closes the collection, and place attaches the
// result to the innermost open collection or makes it the top value. The first failure is kept in
// error_ and stops the parser, and the handlers for elements and text do nothing from then on.
enum class Element { kPlist, kArray, kDict, kKey, kString, kInteger, kReal, kTrue, kFalse, kDate, kData };

// By the first letter, then the whole name: this runs for every element.
std::optional<Element> elementNamed(const char* name) {
    // Compares from the second character, as the switch has matched the first. An empty name goes
    // to the default case, so name + 1 is never formed past its terminator.
    const auto is = [name](const char* expected, Element element) -> std::optional<Element> {
        return std::strcmp(name + 1, expected + 1) == 0 ? std::optional<Element>(element) : std::nullopt;
    };
    switch (name[0]) {
        case 'k': return is("key", Element::kKey);
        case 's': return is("string", Element::kString);
        case 'i': return is("integer", Element::kInteger);
        case 'd':
            if (std::strcmp(name, "dict") == 0) return Element::kDict;
            if (std::strcmp(name, "data") == 0) return Element::kData;
            return is("date", Element::kDate);
        case 'a': return is("array", Element::kArray);
        case 't': return is("true", Element::kTrue);
        case 'f': return is("false", Element::kFalse);
        case 'r': return is("real", Element::kReal);
        case 'p': return is("plist", Element::kPlist);
        default: return std::nullopt;
    }
}

bool isBlank(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r') return false;
    }
    return true;
}

// Serves one document. It is not copyable because it owns the parser handle, which also holds a
// pointer back to this object.
class XmlReader {
public:
    // Without a given encoding, expat takes it from the document. Creation returns null when
    // memory runs out, which read() tests.
    XmlReader() : parser_(XML_ParserCreate(nullptr)) {}
    ~XmlReader() { XML_ParserFree(parser_); }
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    Decoded read(std::string_view bytes) {
        if (!parser_) return {{}, "The property list could not be read: out of memory."};
        // expat passes this pointer as the first argument of the handlers, and the static
        // functions below turn it back into the reader.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, onStart, onEnd);
        // Refusing the declaration itself means that no entity of the document's own is ever
        // expanded into a value, however deeply entities are nested.
        XML_SetEntityDeclHandler(parser_, onEntityDeclaration);
        // After a document type with an external part, expat may report an unknown entity as
        // skipped rather than as an error; without this handler its text would silently be
        // missing.
        XML_SetSkippedEntityHandler(parser_, onSkippedEntity);
        // The whole document goes in as one final piece. Its size is passed as an int and must fit
        // one, which kMaxDocumentSize (4 MiB) does.
        const XML_Status status = XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
        // Tested before status, because stopping the parser also makes XML_Parse fail, and expat's
        // message would then hide the real reason.
        if (!error_.empty()) return {{}, error_};
        if (status != XML_STATUS_OK) {
            return {{}, std::string("The data is not a property list: ") + XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
                            std::to_string(XML_GetCurrentLineNumber(parser_)) + "."};
        }
        // Well-formed XML may still hold nothing, as <plist/> does.
        if (!haveTop_) return {{}, "The property list holds no value."};
        return {std::move(top_), ""};
    }

private:
    struct Open {
        Value container;
        bool dictionary;
        std::string key;
        // Kept apart from key because an empty key is a key too. It is true from the end of a
        // <key> until its value is placed.
        bool hasKey = false;
    };

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**) { static_cast<XmlReader*>(self)->start(name); }
    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<XmlReader*>(self)->end(); }
    static void XMLCALL onText(void* self, const XML_Char* s, int n) {
        static_cast<XmlReader*>(self)->text(s, static_cast<std::size_t>(n));
    }
    static void XMLCALL onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<XmlReader*>(self)->fail("The property list declares entities.");
    }
    static void XMLCALL onSkippedEntity(void* self, const XML_Char*, int) {
        static_cast<XmlReader*>(self)->fail("The property list refers to an undeclared entity.");
    }

    // Keeps the first reason. expat can still make a few calls after it is stopped, such as the
    // end of an empty element, which is why start, end and text test error_ first.
    void fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }

    void start(const char* name) {
        if (!error_.empty()) return;
        const std::optional<Element> element = elementNamed(name);
        if (!element) return fail(std::string("The property list holds an element <") + name + "> of no property-list type.");
        // leaf_ is set from the start to the end of a plain value or key, so
        // <string><true/></string> is refused here.
        if (leaf_) return fail("The property list holds an element inside a plain value.");
        if (*element == Element::kPlist) {
            // A <plist> is accepted just once and just as the outermost element. It is not
            // required: a bare value as the root element passes the checks below.
            if (plist_ || haveTop_ || !open_.empty()) return fail("The property list holds a <plist> element inside another.");
            plist_ = true;
            return;
        }
        // A dictionary alternates between wanting a key and wanting a value, and hasKey says
        // which. Two <key> elements in a row fail at the second, and a value straight after <dict>
        // fails for want of a key.
        const bool inDictionary = !open_.empty() && open_.back().dictionary;
        if (*element == Element::kKey) {
            if (!inDictionary || open_.back().hasKey) return fail("The property list holds a key outside a dictionary's keys.");
        } else if (inDictionary && !open_.back().hasKey) {
            return fail("The property list holds a value without a key in a dictionary.");
        } else if (open_.empty() && haveTop_) {
            return fail("The property list holds more than one top value.");
        }
        if (*element == Element::kArray || *element == Element::kDict) {
            // Charged before the container is made, so one nested too deeply is never pushed. The
            // top value has depth 0.
            if (!budget_.container(open_.size())) return fail(budget_.error());
            const bool dictionary = *element == Element::kDict;
            open_.push_back({dictionary ? Value::dictionary() : Value::array(), dictionary, {}, false});
            return;
        }
        leaf_ = element;
        // text_ may hold the last number's characters or be in a moved-from state, and clearing
        // makes it empty in either case.
        text_.clear();
        // Only a plain value's text is read: the white space between elements is skipped by the
        // parser without a call for each run.
        XML_SetCharacterDataHandler(parser_, onText);
    }

    // The element's name is not needed: expat itself refuses end tags that do not match, so leaf_
    // and open_ tell what ends.
    void end() {
        if (!error_.empty()) return;
        if (!leaf_) {
            if (open_.empty()) return;  // the end of <plist>
            Value container = std::move(open_.back().container);
            // A key still pending at </dict> never got its value.
            if (open_.back().hasKey) return fail("The property list holds a key without a value in a dictionary.");
            // Popped before placing, so that place sees the enclosing collection and not the one
            // just closed.
            open_.pop_back();
            place(std::move(container));
            return;
        }
        const Element element = *leaf_;
        leaf_.reset();
        // Undoes what start set, so that white space up to the next plain value does not reach
        // text_.
        XML_SetCharacterDataHandler(parser_, nullptr);
        if (element == Element::kKey) {
            Open& dictionary = open_.back();
            // open_ includes the dictionary itself, so the key is charged at the depth its value
            // will have.
            if (!budget_.key(text_, open_.size())) return fail(budget_.error());
            dictionary.key = std::move(text_);
            dictionary.hasKey = true;
            return;
        }
        std::optional<Value> value = scalar(element);
        // scalar has already called fail with the reason.
        if (!value) return;
        if (!budget_.scalar(*value, open_.size())) return fail(budget_.error());
        place(std::move(*value));
    }

    std::optional<Value> scalar(Element element) {
        switch (element) {
            // Takes the text as it is, white space included, and leaves text_ moved-from until
            // start clears it.
            case Element::kString: return Value(std::move(text_));
            case Element::kTrue:
            case Element::kFalse:
                // White space is allowed inside, as in <true> </true>; other text leads to the
                // general error below.
                if (!isBlank(text_.data(), text_.size())) break;
                return Value(element == Element::kTrue);
            case Element::kInteger:
                if (const auto n = integerFromXml(text_)) return Value(static_cast<long long>(*n));
                // The number has already been refused, and this just picks the message:
                // 99999999999999999999 is out of range, while 12a could not be read.
                fail(integerLike(text_) ? "The property list holds an integer outside the signed 64-bit range."
                                        : "The property list holds an integer that could not be read.");
                return std::nullopt;
            case Element::kReal:
                if (const auto d = realFromXml(text_)) return Value(*d);
                break;
            case Element::kDate:
                if (const auto seconds = dateFromXml(text_)) return Value(Date{*seconds});
                fail("The property list holds a date that is not YYYY-MM-DDTHH:MM:SSZ of the years 1 to 9999.");
                return std::nullopt;
            case Element::kData:
                if (auto data = dataFromBase64(text_)) return Value(std::move(*data));
                break;
            // start never makes the first three a leaf, and end handles keys before it calls
            // scalar.
            case Element::kPlist:
            case Element::kArray:
            case Element::kDict:
            case Element::kKey: break;
        }
        fail("The property list holds a value that could not be read.");
        return std::nullopt;
    }

    // Digits after an optional sign: a number that reads, only too large.
    static bool integerLike(std::string_view text) {
        text = trimmed(text);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return true;
        // A sign alone leaves nothing here and does not count as a number.
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    }

    void text(const char* s, std::size_t n) {
        // Appends because expat may deliver one text in several calls: a&amp;b comes in pieces
        // around the reference.
        if (error_.empty()) text_.append(s, n);
    }

    void place(Value value) {
        if (open_.empty()) {
            top_ = std::move(value);
            // Makes start refuse a second top value and tells read() that there is something to
            // return.
            haveTop_ = true;
            return;
        }
        Open& parent = open_.back();
        if (!parent.dictionary) {
            parent.container.mutableArray().push_back(std::move(value));
            return;
        }
        // Writers keep keys in order, so the end is where a key mostly goes.
        Dictionary& entries = parent.container.mutableDictionary();
        // A repeated key keeps its last value, and a key out of order is still stored in the right
        // place, since the end is just a hint.
        entries.insert_or_assign(entries.end(), std::move(parent.key), std::move(value));
        parent.key.clear();
        // The dictionary now wants a key again; without this a second value would be accepted
        // under the emptied key.
        parent.hasKey = false;
    }

    XML_Parser parser_;
    Budget budget_;
    std::vector<Open> open_;
    // The plain value or key being read; empty between such elements.
    std::optional<Element> leaf_;
    std::string text_;
    // Set at the first <plist> and not cleared at its end, so a second one is refused wherever it
    // stands.
    bool plist_ = false;
    Value top_;
    bool haveTop_ = false;
    std::string error_;
};

}  // namespace

Decoded readXml(std::string_view bytes) { return XmlReader().read(bytes); }

}  // namespace morvala::PropertyList
