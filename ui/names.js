// How names from the file system are shown on the page. A name is someone else's text: a
// control character must not vanish or break the line, and a mark of bidirectional text
// must not make it, or the text around it, read in another order ("risk_\u202ecod.xktc"
// would read "risk_ctkx.doc"). Every place that shows a name goes through here.

// C0 controls and DEL have pictures of their own (U+2400 on); the rest are named by code.
const CONTROL = /[\u0000-\u001f\u007f]/gu;
// C1 controls, the marks and isolates of bidirectional text, the line and paragraph separators.
const NAMED = /[\u0080-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/gu;

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

function codeOf(ch) {
  return 'U+' + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
}

// The text with every such character as a visible symbol: "a\nb" shows "a\u240ab",
// U+202E shows "\u27e8U+202E\u27e9".
export function visibleText(text) {
  return String(text)
    .replace(CONTROL, (ch) => String.fromCodePoint(ch === '\u007f' ? 0x2421 : 0x2400 + ch.codePointAt(0)))
    .replace(NAMED, (ch) => '\u27e8' + codeOf(ch) + '\u27e9');
}

// A name to stand inside other text (a heading, a tooltip, a status): visible, and isolated
// so that its direction never reorders the words around it.
export function isolatedName(text) {
  return FIRST_STRONG_ISOLATE + visibleText(text) + POP_DIRECTIONAL_ISOLATE;
}
