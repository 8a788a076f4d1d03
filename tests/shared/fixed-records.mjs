// The three records of the fixed run, as the host returns them and the page shows them;
// shared by the browser tests of the page and the end-to-end tests of the app.
export const FIXED_RECORDS = [
  { doc_id: 'DOC-2024-001', doc_type: 'Tax Invoice', date: '2024-11-01', party: 'Reliance Industries Ltd',
    total_amount: 145000.0, tax_amount: 26100.0, status: 'Verified & Merkle Sealed' },
  { doc_id: 'DOC-2024-002', doc_type: 'Bank Statement', date: '2024-11-05', party: 'HDFC Bank Corporate',
    total_amount: 5000000.0, tax_amount: 0.0, status: 'Structured to Parquet' },
  { doc_id: 'DOC-2024-003', doc_type: 'Medical Claim', date: '2024-11-08', party: 'Apollo Hospitals Ltd',
    total_amount: 87500.0, tax_amount: 4375.0, status: 'Extracted via OCR Restorer' },
];
