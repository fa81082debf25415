// Small helpers for building the page's elements, and its icons: our own 24 x 24 drawings.

export const $ = (id) => document.getElementById(id);

const SVG_NS = 'http://www.w3.org/2000/svg';

export function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export function svgElement(className) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', className);
  return svg;
}

export const STATUS_ICONS = {
  ok: { colour: 'var(--normal-fg)', paths: ['M4.5 12.5l5 5 10-11'], stroke: true },
  error: {
    colour: 'var(--error-main)',
    paths: ['M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zM10.75 6.5h2.5v7.5h-2.5zM10.75 15.5h2.5v2.5h-2.5z'],
    stroke: false,
  },
  warn: {
    colour: 'var(--warning-dark)',
    paths: ['M12 2.5L1.5 21h21zM10.9 9h2.2v6.5h-2.2zM10.9 16.8h2.2v2.2h-2.2z'],
    stroke: false,
  },
  busy: {
    colour: 'var(--tessera-active)',
    paths: ['M19 10a7.5 7.5 0 0 0-13.2-2.8', 'M5 14a7.5 7.5 0 0 0 13.2 2.8', 'M5.2 3.5v4.2h4.2', 'M18.8 20.5v-4.2h-4.2'],
    stroke: true,
  },
};

export const OPEN_FOLDER_ICON = {
  paths: ['M3 6.5h6l2 2h8.5v2.5', 'M3 6.5v12h15.5l3-7.5h-15l-3 7.5'],
  stroke: true,
};

export function drawIcon(svg, icon) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  for (const d of icon.paths) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    if (icon.stroke) {
      path.setAttribute('fill', 'none');
      path.setAttribute('stroke', 'currentColor');
      path.setAttribute('stroke-width', '2.2');
      path.setAttribute('stroke-linecap', 'round');
      path.setAttribute('stroke-linejoin', 'round');
    } else {
      path.setAttribute('fill', 'currentColor');
      path.setAttribute('fill-rule', 'evenodd');
    }
    svg.appendChild(path);
  }
}
